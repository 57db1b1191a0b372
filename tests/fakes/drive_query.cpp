/*
 * Compiles a Drive search expression into one predicate over DriveQuery::Item: tokenize makes
 * words, quoted strings, operators and parentheses ending in an End token, and Parser descends
 * through or, and, not and single clauses, turning each clause into a lambda and combining them.
 * Malformed, thrown at any point, is caught in parse and becomes an empty result.
 */
#include "fakes/drive_query.h"

#include <QList>

#include <stdexcept>

namespace Folivra::Test {

namespace {

struct Token
{
    enum class Kind { Word, String, Operator, Open, Close, End } kind;
    QString text;
};

// Thrown anywhere in tokenizing or parsing and caught only in DriveQuery::parse.
struct Malformed : std::runtime_error
{
    Malformed()
        : std::runtime_error("malformed query")
    { }
};

// Spaces only separate tokens; a character outside parentheses, quotes, =!<> and word characters
// is malformed.
QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            tokens.append({c == QLatin1Char('(') ? Token::Kind::Open : Token::Kind::Close, c});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            for (++i;; ++i) {
                if (i >= text.size())
                    throw Malformed(); // unterminated literal
                if (text[i] == QLatin1Char('\'')) {
                    ++i;
                    break;
                }
                // The backslash is dropped and the next character, which must be a quote or a
                // backslash, is kept literally; anything else, or a backslash at the end, is
                // malformed.
                if (text[i] == QLatin1Char('\\')) {
                    if (i + 1 >= text.size()
                        || (text[i + 1] != QLatin1Char('\'') && text[i + 1] != QLatin1Char('\\')))
                        throw Malformed();
                    ++i;
                }
                value += text[i];
            }
            tokens.append({Token::Kind::String, value});
        } else if (QStringLiteral("=!<>").contains(c)) {
            // One of =!<> plus an optional =; a bare ! is rejected here, while <, >= and == pass
            // on to parsePrimary, which rejects them.
            QString op = c;
            ++i;
            if (i < text.size() && text[i] == QLatin1Char('='))
                op += text[i++];
            if (op == QLatin1String("!"))
                throw Malformed();
            tokens.append({Token::Kind::Operator, op});
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            QString word;
            while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
                word += text[i++];
            tokens.append({Token::Kind::Word, word});
        } else {
            throw Malformed();
        }
    }
    tokens.append({Token::Kind::End, {}});
    return tokens;
}

using Item = DriveQuery::Item;
using Predicate = std::function<bool(const Item &)>;

// "contains" on names matches the start of the name or of any word in it.
bool containsPrefix(const QString &name, const QString &value)
{
    if (name.startsWith(value))
        return true;
    // Also matches right after any character that is not a letter or digit, case-sensitively: rep
    // matches my report and my-report but not myreport.
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (!name[i - 1].isLetterOrNumber() && name.mid(i).startsWith(value))
            return true;
    }
    return false;
}

class Parser
{
public:
    explicit Parser(QList<Token> tokens)
        : m_tokens(std::move(tokens))
    { }

    // Every token must be used, so a stray ) or two clauses without and/or is malformed.
    Predicate parseAll()
    {
        Predicate predicate = parseOr();
        if (peek().kind != Token::Kind::End)
            throw Malformed();
        return predicate;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    Token next() { return m_tokens[m_pos++]; }
    bool isWord(const char *word) const
    {
        return peek().kind == Token::Kind::Word && peek().text == QLatin1String(word);
    }
    Token expect(Token::Kind kind)
    {
        if (peek().kind != kind)
            throw Malformed();
        return next();
    }

    // or binds weakest, so a or b and c means a or (b and c); chains fold left, each lambda
    // copying the predicate built so far.
    Predicate parseOr()
    {
        Predicate left = parseAnd();
        while (isWord("or")) {
            next();
            left = [a = left, b = parseAnd()](const Item &item) { return a(item) || b(item); };
        }
        return left;
    }

    Predicate parseAnd()
    {
        Predicate left = parseNot();
        while (isWord("and")) {
            next();
            left = [a = left, b = parseNot()](const Item &item) { return a(item) && b(item); };
        }
        return left;
    }

    // not binds tightest and recurses, so not a and b means (not a) and b.
    Predicate parseNot()
    {
        if (isWord("not")) {
            next();
            return [inner = parseNot()](const Item &item) { return !inner(item); };
        }
        return parsePrimary();
    }

    Predicate parsePrimary()
    {
        if (peek().kind == Token::Kind::Open) {
            next();
            Predicate inner = parseOr();
            expect(Token::Kind::Close);
            return inner;
        }
        if (peek().kind == Token::Kind::String) {
            const QString id = next().text;
            if (!isWord("in"))
                throw Malformed();
            next();
            if (!isWord("parents"))
                throw Malformed();
            next();
            return [id](const Item &item) { return item.parents.contains(id); };
        }
        const QString field = expect(Token::Kind::Word).text;
        // Only the word contains, = and != are accepted as operators.
        const Token op = next();
        const bool contains = op.kind == Token::Kind::Word && op.text == QLatin1String("contains");
        if (!contains && op.kind != Token::Kind::Operator)
            throw Malformed();
        const bool equal = op.text == QLatin1String("=");
        if (!contains && !equal && op.text != QLatin1String("!="))
            throw Malformed();

        // trashed takes a bare true or false and no contains; (x == wanted) == equal makes != the
        // negation, e.g. trashed != true on an untrashed item gives (false == true) == false,
        // which is true.
        if (field == QLatin1String("trashed")) {
            const Token value = expect(Token::Kind::Word);
            if (contains
                || (value.text != QLatin1String("true") && value.text != QLatin1String("false")))
                throw Malformed();
            const bool wanted = value.text == QLatin1String("true");
            return [wanted, equal](const Item &item) { return (item.trashed == wanted) == equal; };
        }
        const QString value = expect(Token::Kind::String).text;
        // A member pointer lets one lambda serve name and mimeType; any other field is malformed.
        QString Item::*member = nullptr;
        if (field == QLatin1String("name"))
            member = &Item::name;
        else if (field == QLatin1String("mimeType"))
            member = &Item::mimeType;
        else
            throw Malformed();
        // contains on name uses the word-start rule above; on mimeType it is a plain substring
        // test.
        if (contains) {
            return [member, value](const Item &item) {
                return member == &Item::name ? containsPrefix(item.*member, value)
                                             : (item.*member).contains(value);
            };
        }
        return
            [member, value, equal](const Item &item) { return (item.*member == value) == equal; };
    }

    QList<Token> m_tokens;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<DriveQuery> DriveQuery::parse(const QString &text)
{
    try {
        return DriveQuery(Parser(tokenize(text)).parseAll());
    } catch (const Malformed &) {
        return std::nullopt;
    }
}

} // namespace Folivra::Test
