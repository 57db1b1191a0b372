/*
 * Checks FlowGraph::parse, which reads a subset of Mermaid flowcharts into nodes, edges, a
 * direction and the lines it could not use. Text is a diagram only when it has a graph or
 * flowchart header line. Nodes are kept in order of first mention and edges in the order written,
 * duplicates included. describe() flattens a whole graph into one string, so a parse is checked in
 * a single comparison. parsed() records a failure, rather than stopping, when parse gives nothing.
 */
#include "flowchart/flow_graph.h"

#include <gtest/gtest.h>

using namespace Folivra::Core;

namespace {
// "id:label" for each node, in order, and "from>to:label" for each edge.
QString describe(const FlowGraph &g)
{
    QStringList parts;
    for (const FlowNode &n : g.nodes)
        parts << n.id + u':' + n.label;
    QStringList edges;
    for (const FlowEdge &e : g.edges)
        edges << e.from + u'>' + e.to + u':' + e.label;
    // Nodes and edges are joined by " | ", so an empty graph reads " | " and a graph with nodes
    // but no edges ends in "| ".
    return parts.join(u' ') + QStringLiteral(" | ") + edges.join(u' ');
}

FlowGraph parsed(const QString &source)
{
    const auto g = FlowGraph::parse(source);
    EXPECT_TRUE(g.has_value()) << source.toStdString();
    // After a failed parse an empty FlowGraph is returned, so the checks that follow still run.
    return g.value_or(FlowGraph());
}
} // namespace

TEST(FlowGraph, LeftToRightChainWithThreeLabelKinds)
{
    // Square, round and curly brackets all give a plain label, and a \r\n line end is accepted
    // like \n.
    const FlowGraph g
        = parsed(QStringLiteral("graph LR\n  A[Start] --> B(Do it)\r\n  B -->|yes| C{End}\n"));
    EXPECT_EQ(g.direction, FlowDirection::LeftRight);
    EXPECT_EQ(describe(g), QStringLiteral("A:Start B:Do it C:End | A>B: B>C:yes"));
}

TEST(FlowGraph, TextWithoutHeaderIsNotADiagram)
{
    // Without a header the text is not a diagram, and neither is empty text. A header alone is a
    // diagram with no nodes.
    EXPECT_FALSE(FlowGraph::parse(QStringLiteral("A --> B\nB --> C")));
    EXPECT_FALSE(FlowGraph::parse(QString()));
    const auto headerOnly = FlowGraph::parse(QStringLiteral("flowchart TD"));
    ASSERT_TRUE(headerOnly);
    EXPECT_TRUE(headerOnly->nodes.isEmpty());
}

TEST(FlowGraph, HeaderKeywordsAndDirections)
{
    struct Case
    {
        const char *header;
        std::optional<FlowDirection> direction; // nothing: not a header
    };
    // Keyword and direction ignore case. RL maps to LeftRight, while BT and TB map to TopDown.
    // Leading spaces, extra spaces and a trailing semicolon are allowed, but a longer direction
    // word, a missing space or another keyword means the line is not a header.
    const Case cases[] = {
        {"graph TD", FlowDirection::TopDown},
        {"GRAPH lr", FlowDirection::LeftRight},
        {"Flowchart Rl", FlowDirection::LeftRight},
        {"flowchart BT", FlowDirection::TopDown},
        {"  graph   tb;", FlowDirection::TopDown},
        {"graph TDX", std::nullopt},
        {"graph LRB", std::nullopt},
        {"graphTD", std::nullopt},
        {"chart TD", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto g
            = FlowGraph::parse(QString::fromLatin1(c.header) + QStringLiteral("\nA --> B"));
        // The result must match the case exactly, so a line meant to be no header fails the test
        // if parse accepts it.
        ASSERT_EQ(g.has_value(), c.direction.has_value()) << c.header;
        if (g) {
            EXPECT_EQ(g->direction, *c.direction) << c.header;
        }
    }
}

TEST(FlowGraph, LaterHeaderOverridesDirection)
{
    // The last header sets the direction, even when it comes after the edges.
    EXPECT_EQ(
        parsed(QStringLiteral("graph LR\nA-->B\ngraph TD")).direction, FlowDirection::TopDown);
}

TEST(FlowGraph, LinesOutsideTheSubsetAreDropped)
{
    struct Case
    {
        const char *line;
        const char *expected;
    };
    // In a chain only the first edge is kept, and C is never created. Double brackets, text on a
    // link, other arrow kinds, comments, style lines and non-ASCII ids give nothing. Labels are
    // trimmed, a round opening may close with a square bracket, and quotes stay in the label.
    const Case cases[] = {
        {"A --> B --> C", "A:A B:B | A>B:"},
        {"A --> B;", "A:A B:B | A>B:"},
        {"A[[Sub]] --> B", " | "},
        {"A -- text --> B", " | "},
        {"A --- B", " | "},
        {"A ==> B", " | "},
        {"A -.-> B", " | "},
        {"%% A --> B", " | "},
        {"style A fill:#f9f", " | "},
        {"Ä --> B", " | "},
        {"A -->|  spaced  | B", "A:A B:B | A>B:spaced"},
        {"A[  trimmed  ]", "A:trimmed | "},
        {"A(open]", "A:open | "},
        {"A[say \"hi\"]", "A:say \"hi\" | "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(parsed(QStringLiteral("graph TD\n") + QString::fromUtf8(c.line))),
            QString::fromUtf8(c.expected))
            << c.line;
    }
}

TEST(FlowGraph, LabelReplacementRules)
{
    // Bare first mention takes the id; a later non-empty label wins; bare mentions and
    // blank brackets never clear it; empty brackets on first mention give an empty label.
    const FlowGraph g = parsed(QStringLiteral("graph TD\n"
                                              "A --> B\n"
                                              "A[First]\n"
                                              "B(Second) --> A\n"
                                              "A --> C\n"
                                              "A[   ]\n"
                                              "D[]\n"
                                              "A[Last]\n"
                                              "A --> A\n"));
    // A ends as Last: First replaced the id, blank brackets left First in place, and Last replaced
    // First. D[] gives an empty label, and A --> A adds a self-edge.
    EXPECT_EQ(describe(g), QStringLiteral("A:Last B:Second C:C D: | A>B: B>A: A>C: A>A:"));
}

TEST(FlowGraph, DuplicateEdgesStay)
{
    // A repeated edge is not merged with the first one.
    EXPECT_EQ(parsed(QStringLiteral("graph TD\nA-->B\nA-->B")).edges.size(), 2);
}

// What the subset cannot draw is kept, as written, for the view to show beside the diagram;
// comments are meant to stay unseen.
TEST(FlowGraph, LinesOutsideTheSubsetAreKeptForAHint)
{
    const FlowGraph g = parsed(QStringLiteral("graph TD\n"
                                              "  %% a comment\n"
                                              "  A --> B\n"
                                              "  A -.-> C\n"
                                              "  subgraph one\n"
                                              "  C[Ready?]\n"
                                              "  end\n"
                                              "  style A fill:#f9f\n"));
    // C is still a node because of its own bracket line inside the subgraph. ignoredLines holds
    // the dotted arrow, subgraph, end and style lines with their indent trimmed, and the comment
    // is not among them.
    EXPECT_EQ(describe(g), QStringLiteral("A:A B:B C:Ready? | A>B:"));
    EXPECT_EQ(g.ignoredLines,
        (QStringList {QStringLiteral("A -.-> C"), QStringLiteral("subgraph one"),
            QStringLiteral("end"), QStringLiteral("style A fill:#f9f")}));
    // Text the subset reads fully leaves ignoredLines empty.
    EXPECT_TRUE(parsed(QStringLiteral("graph LR\nA --> B")).ignoredLines.isEmpty());
}
