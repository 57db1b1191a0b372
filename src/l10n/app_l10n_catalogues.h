#pragma once

#include "l10n/app_l10n.h"
#include "l10n/l10n_table.h"

namespace Folivra::Core {

// A catalogue whose texts are one of the compiled tables.
class TableL10n : public AppL10n
{
public:
    QString localeName() const override { return QString::fromLatin1(m_code); }

protected:
    TableL10n(const char *code, const L10nTable &texts)
        : m_code(code)
        , m_texts(texts)
    { }

    QString text(Text key) const override { return m_texts.text(key); }

private:
    const char *m_code;
    const L10nTable &m_texts; // static, in the language's own file
};

// One catalogue per language, each with its table in app_l10n_<code>.cpp.

class AppL10nAr final : public TableL10n
{
public:
    AppL10nAr();
};

class AppL10nDe final : public TableL10n
{
public:
    AppL10nDe();
};

class AppL10nEn final : public TableL10n
{
public:
    AppL10nEn();
};

class AppL10nEs final : public TableL10n
{
public:
    AppL10nEs();
};

class AppL10nFr final : public TableL10n
{
public:
    AppL10nFr();
};

class AppL10nHi final : public TableL10n
{
public:
    AppL10nHi();
};

class AppL10nJa final : public TableL10n
{
public:
    AppL10nJa();
};

class AppL10nPt final : public TableL10n
{
public:
    AppL10nPt();
};

class AppL10nRu final : public TableL10n
{
public:
    AppL10nRu();
};

class AppL10nZh final : public TableL10n
{
public:
    AppL10nZh();
};

} // namespace Folivra::Core
