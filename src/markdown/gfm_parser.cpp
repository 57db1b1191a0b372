/*
 * Wraps cmark-gfm for the note preview. parse takes a process-wide lock, makes sure the core
 * extensions are registered, attaches the four the note dialect uses to a new parser, and returns
 * the finished tree as an owning NodePtr that frees it with cmark_node_free. The deleters and the
 * two node helpers let callers hold and query nodes without calling cmark's free functions
 * themselves.
 */
#include "markdown/gfm_parser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>

namespace Folivra::Core::Gfm {
namespace {

struct ParserDeleter
{
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};

std::mutex &parseTurns()
{
    // A function-local static is built once, on first use and thread-safely, so every parse in the
    // process shares this one mutex.
    static std::mutex turns;
    return turns;
}

} // namespace

void NodeDeleter::operator()(cmark_node *n) const
{
    cmark_node_free(n);
}

void IterDeleter::operator()(cmark_iter *it) const
{
    cmark_iter_free(it);
}

NodePtr parse(const QByteArray &utf8, Footnotes footnotes)
{
    const std::lock_guard turn(parseTurns());
    cmark_gfm_core_extensions_ensure_registered();
    const int options = CMARK_OPT_DEFAULT | (footnotes == Footnotes::On ? CMARK_OPT_FOOTNOTES : 0);
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(options));
    // An extension that cannot be found is skipped, so the parse still runs without it.
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return NodePtr(cmark_parser_finish(parser.get()));
}

bool isType(cmark_node *node, const char *name)
{
    return std::strcmp(cmark_node_get_type_string(node), name) == 0;
}

QString literal(cmark_node *node)
{
    return QString::fromUtf8(cmark_node_get_literal(node));
}

} // namespace Folivra::Core::Gfm
