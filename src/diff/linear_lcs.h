#pragma once

#include <span>
#include <utility>
#include <vector>

namespace Folivra::Core::LineDiff {

// One longest common subsequence of two sequences of line ids, as (index in a, index in b)
// pairs in increasing order. Memory is linear in the sizes and time grows with (n + m) * D,
// D being the edit distance (Myers' middle-snake bisection). Which of several equally long
// subsequences it picks is unspecified.
std::vector<std::pair<int, int>> linearLcs(std::span<const int> a, std::span<const int> b);

} // namespace Folivra::Core::LineDiff
