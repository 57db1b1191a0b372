/*
 * Checks DiagramDraft, the editable model of blocks and links that start() builds from optional
 * Mermaid text. The tests cover the default Start and End pair, how imported text is read, how ids
 * are handed out, and how edits show up in mermaid() and fencedBlock(). Each test gets a draft
 * from start(), edits it with addBlock, addLink, relabelBlock or removeBlock, then reads blocks(),
 * links(), labelOf() or the generated text. Ids are only ever compared with each other, never with
 * fixed numbers, because they keep rising from one draft to the next.
 */
#include "flowchart/diagram_draft.h"

#include <gtest/gtest.h>

using namespace Folivra::Core;

namespace {
// Collects block labels in blocks() order, so one comparison checks both the labels and their
// order.
QStringList labels(const DiagramDraft &draft)
{
    QStringList out;
    for (const DiagramBlock &block : draft.blocks())
        out << block.label;
    return out;
}
} // namespace

TEST(DiagramDraft, FreshStartIsStartAndEndTopDownAndInsertsThemFenced)
{
    const DiagramDraft draft = DiagramDraft::start(std::nullopt);
    ASSERT_EQ(draft.blocks().size(), 2);
    EXPECT_EQ(labels(draft), (QStringList{"Start", "End"}));
    EXPECT_TRUE(draft.links().isEmpty());
    EXPECT_EQ(draft.direction(), "TD");
    // Ids are not fixed, so the expected text is built from them: each node is written as N
    // followed by its id.
    const QString a = QString::number(draft.blocks()[0].id);
    const QString b = QString::number(draft.blocks()[1].id);
    EXPECT_EQ(draft.blocks()[1].id, draft.blocks()[0].id + 1);
    // The expected text starts with a newline, has each block on its own line indented by two
    // spaces, and ends with a newline after the closing fence.
    EXPECT_EQ(draft.fencedBlock(),
        "\n```mermaid\ngraph TD\n  N" + a + "[Start]\n  N" + b + "[End]\n```\n");
}

TEST(DiagramDraft, IdsNeverRepeatAcrossBuilders)
{
    const DiagramDraft first = DiagramDraft::start(std::nullopt);
    // This draft is imported from text, yet its ids are still above the first draft's, so ids
    // never restart for a new draft.
    DiagramDraft second = DiagramDraft::start(QStringLiteral("graph LR\nA --> B"));
    const qint64 added = second.addBlock().id;
    EXPECT_GT(second.blocks()[0].id, first.blocks()[1].id);
    EXPECT_GT(added, second.blocks()[1].id);
    // addBlock() without a label gives the placeholder "...".
    EXPECT_EQ(second.blocks().last().label, "...");
}

TEST(DiagramDraft, HeaderOnlyOrUnrecognisedTextStartsWithDefaultsKeepingLR)
{
    // A header alone and a header followed only by unreadable lines both fall back to Start and
    // End. The header's direction still counts, and lower-case lr gives LR.
    for (const char *text : {"graph LR", "flowchart lr\n%% only a comment\nA -.-> B"}) {
        const DiagramDraft draft = DiagramDraft::start(QString::fromUtf8(text));
        EXPECT_EQ(labels(draft), (QStringList{"Start", "End"})) << text;
        EXPECT_EQ(draft.direction(), "LR") << text;
    }
    // Any direction other than LR, here RL, is kept as TD.
    EXPECT_EQ(DiagramDraft::start(QStringLiteral("graph RL")).direction(), "TD");
}

TEST(DiagramDraft, ImportRenamesBlocksAndReadsRLAsTopDown)
{
    DiagramDraft draft = DiagramDraft::start(QStringLiteral(
        "graph RL\n  A[Ask] --> |yes| B(Done)\n  C{Other}\n  B --> C\n  C --> A;\n"));
    EXPECT_EQ(draft.direction(), "TD");
    // The bracketed label after a source id is matched but not taken: A keeps its written id.
    EXPECT_EQ(labels(draft), (QStringList{"A", "Done", "Other"}));
    // The three links are A→B labelled yes, B→C and C→A. The semicolon closing the last line does
    // not stop that link from being read.
    ASSERT_EQ(draft.links().size(), 3);
    const auto &b = draft.blocks();
    EXPECT_EQ(draft.links()[0].from, b[0].id);
    EXPECT_EQ(draft.links()[0].to, b[1].id);
    EXPECT_EQ(draft.links()[0].label, "yes");
    EXPECT_EQ(draft.links()[2].to, b[0].id);
    // mermaid() writes every block in square brackets under its nodeId() name, then every link in
    // order. A link label goes right after the arrow, as -->|yes|.
    EXPECT_EQ(draft.mermaid(),
        QStringLiteral("graph TD\n  %1[A]\n  %2[Done]\n  %3[Other]\n  %1 -->|yes| %2\n"
                       "  %2 --> %3\n  %3 --> %1\n")
            .arg(DiagramDraft::nodeId(b[0].id), DiagramDraft::nodeId(b[1].id),
                DiagramDraft::nodeId(b[2].id)));
}

TEST(DiagramDraft, ImportKeepsLabelsAsWrittenAndBareMentionsKeepThem)
{
    // X keeps the spaces inside its brackets. Y is mentioned bare before its empty brackets, so
    // its label stays its written id.
    DiagramDraft draft = DiagramDraft::start(QStringLiteral("graph TD\nX[ spaced ]\nX --> Y\nY[]"));
    EXPECT_EQ(labels(draft), (QStringList{" spaced ", "Y"}));
}

TEST(DiagramDraft, SquareBracketsBecomeRoundAndBlankLinkLabelsAreUnlabelled)
{
    DiagramDraft draft = DiagramDraft::start(std::nullopt);
    const qint64 a = draft.blocks()[0].id;
    const qint64 b = draft.blocks()[1].id;
    // Square brackets in a block label are written as round ones, so the label comes out as a (b)
    // c.
    draft.relabelBlock(a, QStringLiteral("a [b] c"));
    // A label of only spaces gives an unlabelled arrow. lines[3] is this link, because lines[0] is
    // the header and lines[1] and lines[2] are the two blocks.
    draft.addLink(a, b, QStringLiteral("   "));
    // Brackets in a link label turn round too, while the | inside the label stays as written.
    draft.addLink(b, a, QStringLiteral("x [y] | z"));
    const QStringList lines = draft.mermaid().split('\n');
    EXPECT_EQ(lines[1], "  " + DiagramDraft::nodeId(a) + "[a (b) c]");
    EXPECT_EQ(lines[3], "  " + DiagramDraft::nodeId(a) + " --> " + DiagramDraft::nodeId(b));
    EXPECT_EQ(lines[4],
        "  " + DiagramDraft::nodeId(b) + " -->|x (y) | z| " + DiagramDraft::nodeId(a));
}

TEST(DiagramDraft, DeletingABlockTakesItsLinksAndKeepsOtherIds)
{
    DiagramDraft draft = DiagramDraft::start(std::nullopt);
    const qint64 a = draft.blocks()[0].id;
    const qint64 b = draft.blocks()[1].id;
    const qint64 c = draft.addBlock(QStringLiteral("C")).id;
    draft.addLink(a, b, {});
    draft.addLink(b, c, QStringLiteral("go"));
    draft.addLink(a, c, {});
    // Removing B also drops A→B and B→C, which both touch it. Only A→C remains, and A and C keep
    // their ids.
    draft.removeBlock(b);
    ASSERT_EQ(draft.blocks().size(), 2);
    EXPECT_EQ(draft.blocks()[0].id, a);
    EXPECT_EQ(draft.blocks()[1].id, c);
    ASSERT_EQ(draft.links().size(), 1);
    EXPECT_EQ(draft.links()[0].from, a);
    EXPECT_EQ(draft.links()[0].to, c);
    // labelOf() answers ? for an id that is no longer in the draft.
    EXPECT_EQ(draft.labelOf(b), "?");
}

TEST(DiagramDraft, BlankRelabelChangesNothing)
{
    DiagramDraft draft = DiagramDraft::start(std::nullopt);
    const qint64 a = draft.blocks()[0].id;
    // A label of only spaces is ignored. A real label is trimmed before it is stored, as the next
    // step shows.
    draft.relabelBlock(a, QStringLiteral("   "));
    EXPECT_EQ(draft.labelOf(a), "Start");
    draft.relabelBlock(a, QStringLiteral("  Begin "));
    EXPECT_EQ(draft.labelOf(a), "Begin");
}
