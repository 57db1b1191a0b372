#pragma once

#include <climits>
#include <span>
#include <utility>
#include <vector>

namespace Folivra::Core::LineDiff {

// One common subsequence of two sequences of line ids, as (index in a, index in b) pairs in
// increasing order, found in linear memory by Myers' middle-snake bisection. Which of several
// equally long subsequences it picks is unspecified.
//
// While no bisection needs more than `costLimit` rounds the subsequence is a longest one, and the
// same one as without a limit; time then grows with (n + m) * D, D being the edit distance.
// Where a bisection reaches the limit (texts that are long and thoroughly reordered or
// unrelated), that part is split instead at lines that occur once on each side, in their longest
// common order (patience), or failing that at the point its search got furthest: the subsequence
// may then be shorter than the longest, but the time stays near (n + m) * costLimit.
std::vector<std::pair<int, int>> linearLcs(
    std::span<const int> a, std::span<const int> b, int costLimit = INT_MAX);

} // namespace Folivra::Core::LineDiff
