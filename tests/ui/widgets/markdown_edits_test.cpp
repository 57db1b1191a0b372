/*
 * Table tests, in GoogleTest, for the Markdown editing helpers wrapSelection, prefixLines and
 * insertAtCursor. Each case writes its text with the selection marked inline. parse turns that
 * into plain text and a TextSelection, the helper returns an optional TextEdit, and afterEdit
 * applies it with applyEdit and writes the new selection back with mark. The expected result
 * therefore reads as one marked string, with "(nothing)" standing for a helper that declined to
 * edit.
 */
#include "ui/widgets/markdown_edits.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

using namespace Folivra::Ui;

namespace {

// Texts with their selection written in: "«" marks the base, "»" the extent, "|" a collapsed
// cursor; no mark means the field never had a cursor.
struct Marked
{
    QString text;
    TextSelection selection;
};

// take removes the first occurrence of a mark and returns its index, or -1 when it is absent.
Marked parse(QString marked)
{
    Marked m;
    const auto take = [&](QChar mark) {
        const qsizetype at = marked.indexOf(mark);
        if (at >= 0)
            marked.remove(at, 1);
        return int(at);
    };
    // When "|" is found, the « and » marks are not looked for and would stay in the text.
    if (const int cursor = take(u'|'); cursor >= 0) {
        m.selection = TextSelection::collapsed(cursor);
    } else {
        // Whichever mark comes first shifts the other one.
        const qsizetype base = marked.indexOf(u'«');
        const qsizetype extent = marked.indexOf(u'»');
        // For "a «word» b", « is at 2 and » at 7; removing « moves » back by one, so the selection
        // is {2, 6}. For "»**word**«" it is {8, 0}, a backward selection. With only one of the two
        // marks, the selection stays default-constructed.
        if (base >= 0 && extent >= 0)
            m.selection = {int(base < extent ? base : base - 1),
                           int(extent < base ? extent : extent - 1)};
        take(u'«');
        take(u'»');
    }
    m.text = marked;
    return m;
}

// Undoes parse: writing at end() first keeps start() pointing at the same character, so {8, 0} on
// "**word**" becomes "»**word**«".
QString mark(const QString &text, TextSelection selection)
{
    QString out = text;
    // A selection that is not valid prints as the bare text, matching the unmarked inputs.
    if (!selection.isValid())
        return out;
    if (selection.base == selection.extent)
        return out.insert(selection.base, u'|');
    const bool forward = selection.base < selection.extent;
    out.insert(selection.end(), forward ? u'»' : u'«');
    out.insert(selection.start(), forward ? u'«' : u'»');
    return out;
}

// An empty optional prints as "(nothing)"; otherwise the text after the edit is marked with the
// edit's own selection.
QString afterEdit(const Marked &m, const std::optional<TextEdit> &edit)
{
    if (!edit)
        return QStringLiteral("(nothing)");
    return mark(applyEdit(m.text, *edit), edit->selection);
}

// open and close are the markers for wrapSelection; prefixLines uses open as its prefix and leaves
// close empty.
struct Case
{
    const char *name;
    const char *before;
    const char *open;
    const char *close;
    const char *after;
};

class WrapSelection : public ::testing::TestWithParam<Case>
{
};

TEST_P(WrapSelection, EditsTheTextAndSelection)
{
    const Case &c = GetParam();
    const Marked m = parse(QString::fromUtf8(c.before));
    EXPECT_EQ(afterEdit(m, wrapSelection(m.text, m.selection, QString::fromUtf8(c.open),
                                         QString::fromUtf8(c.close))),
              QString::fromUtf8(c.after));
}

// Each case takes its name from Case::name, which GoogleTest requires to be letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapSelection,
    ::testing::Values(
        Case{"UnwrapsBoldWithItsMarkers", "a «**word**» b", "**", "**", "a «word» b"},
        Case{"WrapsItAgain", "a «word» b", "**", "**", "a **«word»** b"},
        Case{"BackwardSelectionUnwrapsToo", "»**word**«", "**", "**", "«word»"},
        Case{"LoneAsteriskBecomesThree", "a «*» b", "*", "*", "a *«*»* b"},
        Case{"TwoMarkersAloneAreTooShortToUnwrap", "«**»", "**", "**", "**«**»**"},
        Case{"CollapsedCursorGetsBothMarkers", "ab|cd", "**", "**", "ab**|**cd"},
        Case{"CursorAtTheEnd", "ab|", "~~", "~~", "ab~~|~~"},
        Case{"LinkAroundAWord", "see «word» now", "[", "](url)", "see [«word»](url) now"},
        Case{"LinkUnwraps", "«[word](url)»", "[", "](url)", "«word»"},
        Case{"OnlyTheOpenMarkerWraps", "«**word»", "**", "**", "**«**word»**"},
        Case{"NoCursorNoChange", "abc", "**", "**", "(nothing)"},
        Case{"EmptyText", "|", "`", "`", "`|`"}),
    [](const auto &info) { return std::string(info.param.name); });

class PrefixLines : public ::testing::TestWithParam<Case>
{
};

TEST_P(PrefixLines, EditsTheBlockAndPutsTheCursorAfterIt)
{
    const Case &c = GetParam();
    const Marked m = parse(QString::fromUtf8(c.before));
    EXPECT_EQ(afterEdit(m, prefixLines(m.text, m.selection, QString::fromUtf8(c.open))),
              QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixLines,
    ::testing::Values(
        Case{"MixedLinesAllGetThePrefix", "«a\n# b\nc»", "# ", "", "# a\n# # b\n# c|"},
        Case{"UniformLinesLoseIt", "«# a\n# b\n# c»", "# ", "", "a\nb\nc|"},
        Case{"FirstEmptyLine", "|\nabc", "# ", "", "# |\nabc"},
        Case{"WholeLinesAroundAPartialSelection", "x\nab«c\nd»e\ny", "- ", "",
             "x\n- abc\n- de|\ny"},
        Case{"CursorOnTheLastLine", "one\ntw|o", "> ", "", "one\n> two|"},
        Case{"SelectionEndingBeforeALineBreak", "«a»\nb", "- ", "", "- a|\nb"},
        Case{"SelectionEndingAfterALineBreakTakesThatLine", "«a\n»b", "- ", "", "- a\n- b|"},
        Case{"ListOnAChecklistLineTakesTheDashOff", "|- [ ] task", "- ", "", "[ ] task|"},
        Case{"ChecklistOnAListLineAddsAll", "|- item", "- [ ] ", "", "- [ ] - item|"},
        Case{"EmptyLineInsideTheBlockBlocksTheRemoval", "«- a\n\n- b»", "- ", "",
             "- - a\n- \n- - b|"},
        Case{"NoCursorNoChange", "abc", "# ", "", "(nothing)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InsertAtCursor, GoesAtTheBaseAndLeavesTheCursorAfterIt)
{
    // In "a»bc«d" the base is 3 and the extent 1, on "abcd"; "X\n" goes in at 3, and the cursor
    // lands after it at 5, giving "abcX\n|d".
    for (const auto &[before, after] : std::initializer_list<std::pair<const char *, const char *>>{
             {"ab|cd", "abX\n|cd"},
             {"abcd", "X\n|abcd"},  // never had a cursor: the very start
             {"a«bc»d", "aX\n|bcd"}, // a selection is kept, the text goes at its base
             {"a»bc«d", "abcX\n|d"},
         }) {
        const Marked m = parse(QString::fromUtf8(before));
        // insertAtCursor is called twice with the same inputs: once for the text and once for the
        // selection it leaves.
        EXPECT_EQ(mark(applyEdit(m.text, insertAtCursor(m.text, m.selection, "X\n")),
                       insertAtCursor(m.text, m.selection, "X\n").selection),
                  QString::fromUtf8(after))
            << before;
    }
}

TEST(WrapSelection, ClampsASelectionPastTheEnd)
{
    // An extent of 99 on a text of 3 characters is clamped to 3, so the closing marker goes at the
    // end: "a*bc*".
    const auto edit = wrapSelection(u"abc", {1, 99}, QStringLiteral("*"), QStringLiteral("*"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(applyEdit("abc", *edit), "a*bc*");
}

} // namespace
