#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Folivra::Test {

// A Drive search expression (the `q` of files.list) as the service reads it: clauses on `name`,
// `mimeType`, `trashed` and `'<id>' in parents`, joined with and/or/not and parentheses; string
// literals in single quotes with \' and \\ as the only escapes.
class DriveQuery
{
public:
    struct Item
    {
        QString name;
        QString mimeType;
        QStringList parents; // including the alias "root" for items at the top of My Drive
        bool trashed = false;
    };

    // Nothing when the expression is malformed (the service answers 400 then).
    static std::optional<DriveQuery> parse(const QString &text);

    bool matches(const Item &item) const { return m_predicate(item); }

private:
    using Predicate = std::function<bool(const Item &)>;
    explicit DriveQuery(Predicate predicate)
        : m_predicate(std::move(predicate))
    { }

    Predicate m_predicate;
};

} // namespace Folivra::Test
