/*
 * Checks the message catalogue AppL10n and its loader AppL10nDelegate for every supported
 * language. allMessages() reaches each message through its own method and fills any parameters
 * with distinct markers. The English and Russian texts are then compared with kExpected word for
 * word. Every language is checked for shape: not empty, trimmed, each parameter exactly once, no
 * braces or straight quotes left over. French spacing and the delegate's locale handling are
 * checked last. A new message needs a kExpected entry, and a message with parameters also needs
 * its own line in allMessages().
 */
#include "core/error.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <memory>
#include <ostream>

// gtest finds this overload through argument lookup and uses it to print a failing QString as
// quoted text.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace Folivra::Core;

namespace {

// The messages and their English and Russian texts as the product defines them; a null Russian
// text is one the product leaves to the translation.
struct Expected
{
    // The key matched against Message::key, which for plain messages is the method name without a
    // trailing underscore.
    const char *key;
    // The text with {name} placeholders; withMarkers() swaps them for markers before the
    // comparison.
    const char16_t *en;
    // Null means the word-for-word test skips the Russian text.
    const char16_t *ru;
};

// One entry per message. EveryListedMessageHasAMethod requires each message to have an entry and
// the number of entries to equal the number of distinct messages, so an entry without a method, or
// a method without an entry, fails.
const Expected kExpected[] = {
    {"appTitle", u"Folivra", u"Folivra"},
    {"ok", u"OK", nullptr},
    {"cancel", u"Cancel", u"Отмена"},
    {"delete", u"Delete", u"Удалить"},
    {"insert", u"Insert", nullptr},
    {"connect", u"Connect", u"Подключить"},
    {"disconnect", u"Disconnect", u"Отключить"},
    {"duplicate", u"Duplicate", u"Дублировать"},
    {"restore", u"Restore", u"Восстановить"},
    {"lock", u"Lock", u"Заблокировать"},
    {"unlock", u"Unlock", u"Разблокировать"},
    {"share", u"Share", u"Поделиться"},
    {"shareMd", u"As Markdown", u"Как Markdown"},
    {"sharePdf", u"As PDF", u"Как PDF"},
    {"shareSaveCopy", u"Save a copy as…", u"Сохранить копию как…"},
    {"shareCopyFile", u"Copy to the clipboard", u"Скопировать в буфер обмена"},
    {"shareShowInFolder", u"Show in folder", u"Показать в папке"},
    {"shareAttachToEmail", u"Attach to a new e-mail", u"Вложить в новое письмо"},
    {"shareNoFileManager", u"No file manager could be opened.", u"Не удалось открыть файловый менеджер."},
    {"shareNoMailProgram", u"No e-mail program could be started.", u"Не удалось запустить почтовую программу."},
    {"close", u"Close", u"Закрыть"},
    {"search", u"Search", u"Поиск"},
    {"preview", u"Preview", u"Превью"},
    {"raw", u"Source", u"Исходник"},
    {"editNote", u"Edit", u"Редактировать"},
    {"newNote", u"New note", u"Новая заметка"},
    {"noNotes", u"No notes yet", u"Пока нет заметок"},
    {"pickNote", u"Pick a note", u"Выберите заметку"},
    {"noSearchResults", u"No notes match the search", u"Нет заметок, подходящих под поиск"},
    {"noteTitle", u"Title", u"Заголовок"},
    {"openNote", u"Open", u"Открыть"},
    {"addAttachment", u"Attach", u"Прикрепить"},
    {"insertDiagram", u"Insert diagram", u"Вставить диаграмму"},
    {"openSite", u"Open the site", u"Открыть сайт"},
    {"rootFolder", u"Root", u"Корень"},
    {"createFolder", u"New folder", u"Новая папка"},
    {"folderName", u"Folder name", u"Имя папки"},
    {"renameFolder", u"Rename", u"Переименовать"},
    {"moveFolder", u"Move", u"Переместить"},
    {"moveFolderTo", u"Move to", u"Куда переместить"},
    {"confirmMoveTo", u"Move to “{folderName}”?", u"Переместить в «{folderName}»?"},
    {"importMd", u"Import from MD", u"Импортировать из MD"},
    {"importedCount", u"Imported: {count}", u"Импортировано: {count}"},
    {"largeNoteEdit", u"Edit the source", u"Редактировать исходный текст"},
    {"convertToUtf8", u"Convert to UTF-8", u"Преобразовать в UTF-8"},
    {"convertedToUtf8", u"Converted to UTF-8. The original file is in the trash.",
        u"Преобразовано в UTF-8. Исходный файл — в корзине."},
    {"noteNotSaved", u"The note could not be saved. Your text is still here.",
        u"Не удалось сохранить заметку. Ваш текст остался здесь."},
    {"largeNoteNotice",
        u"This note is very large ({size} MB), so it is shown as plain text, read-only, to keep "
        u"the window responsive.",
        u"Заметка очень большая ({size} МБ), поэтому она показана как простой текст только для "
        u"чтения — так окно не зависает."},
    {"foreignNoteNotice",
        u"This note is not saved as UTF-8 text. It is shown read-only, read as {encoding}.",
        u"Заметка сохранена не в UTF-8. Она показана только для чтения в кодировке {encoding}."},
    {"importConverted", u"Converted to UTF-8: {files}", u"Преобразовано в UTF-8: {files}"},
    {"importSkipped", u"Not imported (the file cannot be read): {files}",
        u"Не импортировано (файл не читается): {files}"},
    {"rescan", u"Rescan folder structure", u"Перечитать структуру папок"},
    {"folderNameEmpty", u"The folder name is empty", u"Имя папки пустое"},
    {"folderNameLeadingDot", u"A folder name cannot start with a dot",
        u"Имя папки не может начинаться с точки"},
    {"folderNameForbiddenCharacter", u"A folder name cannot contain < > : / \\ | ? * or double quotes",
        u"Имя папки не может содержать < > : / \\ | ? * и двойные кавычки"},
    {"folderNameControlCharacter", u"A folder name cannot contain control characters",
        u"Имя папки не может содержать управляющие символы"},
    {"folderNameTrailingDotOrSpace", u"A folder name cannot end with a dot or a space",
        u"Имя папки не может заканчиваться точкой или пробелом"},
    {"folderNameReserved", u"Windows reserves this name (CON, PRN, AUX, NUL, COM1–9, LPT1–9)",
        u"Это имя зарезервировано в Windows (CON, PRN, AUX, NUL, COM1–9, LPT1–9)"},
    {"tabNotes", u"Notes", u"Заметки"},
    {"tabHistory", u"History", u"История"},
    {"tabTrash", u"Trash", u"Корзина"},
    {"tabSync", u"Synchronization", u"Синхронизация"},
    {"tabProfile", u"Profile", u"Профиль"},
    {"noteInTrashRestore", u"The note is in the trash. Restore it?", u"Заметка в корзине. Восстановить её?"},
    {"confirmTrashNote", u"Move the note to trash?", u"Переместить заметку в корзину?"},
    {"confirmDeleteFolder", u"Delete the folder with all its notes? Notes go to the trash.",
        u"Удалить папку со всеми заметками? Заметки попадут в корзину."},
    {"confirmDeleteForever", u"Delete permanently?", u"Удалить безвозвратно?"},
    {"confirmEmptyTrash", u"Empty the trash?", u"Очистить корзину?"},
    {"emptyTrash", u"Empty trash", u"Очистить корзину"},
    {"trashEmpty", u"Trash is empty", u"Корзина пуста"},
    {"fmtBold", u"Bold", u"Жирный"},
    {"fmtItalic", u"Italic", u"Курсив"},
    {"fmtStrike", u"Strikethrough", u"Зачёркнутый"},
    {"fmtCode", u"Code", u"Код"},
    {"fmtHeading", u"Heading", u"Заголовок"},
    {"fmtList", u"List", u"Список"},
    {"fmtCheck", u"Checklist", u"Чек-лист"},
    {"fmtQuote", u"Quote", u"Цитата"},
    {"fmtLink", u"Link", u"Ссылка"},
    {"actOpen", u"Opened", u"Открыта"},
    {"actCreate", u"Created", u"Создана"},
    {"actEdit", u"Edited", u"Изменена"},
    {"actTrash", u"Trashed", u"В корзину"},
    {"actRestore", u"Restored", u"Восстановлена"},
    {"actDestroy", u"Deleted forever", u"Удалена навсегда"},
    {"actMove", u"Moved", u"Перемещена"},
    {"actImport", u"Imported", u"Импортирована"},
    {"actCheck", u"Item checked", u"Отмечен пункт"},
    {"actUncheck", u"Item unchecked", u"Снят пункт"},
    {"actFolderCreate", u"Folder created", u"Папка создана"},
    {"actFolderRename", u"Folder renamed", u"Папка переименована"},
    {"actFolderMove", u"Folder moved", u"Папка перемещена"},
    {"actFolderDelete", u"Folder deleted", u"Папка удалена"},
    {"historyToday", u"Today", u"Сегодня"},
    {"historyYesterday", u"Yesterday", u"Вчера"},
    {"historyNoteGone", u"Note unavailable", u"Заметка недоступна"},
    {"historyEmpty", u"No history yet", u"История пока пуста"},
    {"showDiff", u"Show differences", u"Показать различия"},
    {"syncNow", u"Sync now", u"Синхронизировать"},
    {"syncInterval", u"Auto-sync", u"Автосинхронизация"},
    {"syncOff", u"Off", u"Выключена"},
    {"everyNMinutes", u"Every {n} min", u"Каждые {n} мин"},
    {"syncNoTasks", u"No active tasks", u"Нет активных задач"},
    {"lastSync", u"Last sync: {when}", u"Последняя синхронизация: {when}"},
    {"neverSynced", u"Never", u"Ещё не было"},
    {"opUpload", u"Upload", u"Выгрузка"},
    {"opDownload", u"Download", u"Загрузка"},
    {"opDeleteLocal", u"Delete locally", u"Удаление локально"},
    {"opDeleteRemote", u"Delete in cloud", u"Удаление в облаке"},
    {"opMkdir", u"Create folder", u"Создание папки"},
    {"opConflict", u"Conflict", u"Конфликт"},
    {"conflictTitle", u"Sync conflict", u"Конфликт синхронизации"},
    {"conflictMessage", u"The file changed both locally and in the cloud. Which version to keep?",
        u"Файл изменён и локально, и в облаке. Какую версию оставить?"},
    {"conflictUseLocal", u"Keep local", u"Локальную"},
    {"conflictUseRemote", u"Use cloud", u"Из облака"},
    {"mergeLocalLibraryPrompt", u"Add your local notes to the shared cloud library?",
        u"Добавить локальные заметки в общую библиотеку облака?"},
    {"cloudGoogle", u"Google Drive", u"Google Drive"},
    {"cloudYandex", u"Yandex.Disk", u"Яндекс.Диск"},
    {"yandexManualHint",
        u"Open the login in your browser, grant access, copy the token (access_token) from the "
        u"Yandex page, then paste it below.",
        u"Откройте вход в браузере, разрешите доступ и скопируйте токен (access_token) со страницы "
        u"Яндекса, затем вставьте его ниже."},
    {"yandexTokenLabel", u"Access token", u"Токен доступа (access_token)"},
    {"massDeletionTitle", u"Most notes are gone from the cloud",
        u"Большинства заметок больше нет в облаке"},
    {"massDeletionMessage",
        u"{count} notes are no longer in {cloud}, among them:\n{names}\n\nThey may have been "
        u"deleted there on purpose, or by mistake. Nothing has been deleted here yet.",
        u"{count} заметок больше нет в {cloud}, среди них:\n{names}\n\nИх могли удалить там "
        u"намеренно или по ошибке. Здесь пока ничего не удалено."},
    {"massDeletionDelete", u"Delete them here too", u"Удалить и здесь"},
    {"massDeletionRestore", u"Restore them to the cloud", u"Вернуть в облако"},
    {"massDeletionLater", u"Decide later", u"Решить позже"},
    {"massDeletionHereTitle", u"Most notes are gone from this computer",
        u"Большинства заметок больше нет на этом компьютере"},
    {"massDeletionHereMessage",
        u"{count} notes that are in {cloud} are no longer in the library on this computer, among "
        u"them:\n{names}\n\nAnother program may have deleted them, or they were deleted by "
        u"mistake. Nothing has been deleted from {cloud} yet.",
        u"{count} заметок из {cloud} больше нет в библиотеке на этом компьютере, среди них:\n"
        u"{names}\n\nИх могла удалить другая программа, или они удалены по ошибке. Из {cloud} "
        u"пока ничего не удалено."},
    {"massDeletionDeleteThere", u"Delete them from the cloud too", u"Удалить и из облака"},
    {"massDeletionRestoreHere", u"Restore them here from the cloud", u"Вернуть сюда из облака"},
    {"profileClouds", u"Cloud storage", u"Облачные хранилища"},
    {"profileCheckUpdates", u"Check for updates", u"Проверить обновления"},
    {"profileLicenses", u"Licenses", nullptr},
    {"profileVersion", u"Version: {version}", u"Версия: {version}"},
    {"themeTitle", u"Theme", u"Тема"},
    {"openInEdit", u"Open notes in edit mode", u"Открывать сразу для редактирования"},
    {"storageTitle", u"Storage", u"Хранилище"},
    {"storageSummary", u"{files} files · {mb} MB", u"{files} файлов · {mb} МБ"},
    {"storageRecalc", u"Recalculate", u"Пересчитать"},
    {"storageClearCache", u"Clear media cache", u"Очистить кэш медиа"},
    {"storageClearConfirm",
        u"Delete local media copies? They stay in the cloud and load when a note is opened.",
        u"Удалить локальные копии медиа? Они останутся в облаке и загрузятся при открытии "
        u"заметки."},
    {"storageFreed", u"Freed: {mb} MB", u"Освобождено: {mb} МБ"},
    {"mediaThresholdLabel", u"Evict local media older than (days)",
        u"Удалять локальные медиа старше (дней)"},
    {"updateChecking", u"Checking for updates…", u"Проверка обновлений…"},
    {"updateUpToDate", u"You have the latest version", u"Установлена последняя версия"},
    {"updateAvailable", u"New version available: {version}", u"Доступна новая версия: {version}"},
    {"updateInstall", u"Update now", u"Обновить"},
    {"updateProgress", u"Downloading update…", u"Загрузка обновления…"},
    {"updateVerifying", u"Verifying…", u"Проверка целостности…"},
    {"updateFailed", u"Update failed", u"Не удалось обновить"},
    {"whatsNewTitle", u"What's new", u"Что нового"},
    {"whatsNewGotIt", u"Got it", u"Понятно"},
    {"agreementTitle", u"User Agreement", u"Пользовательское соглашение"},
    {"agreementOpen", u"Open agreement", u"Открыть соглашение"},
    {"agreementAccept", u"I have read and accept", u"Я прочитал(а) и согласен(на)"},
    {"agreementContinue", u"Continue", u"Продолжить"},
    {"diagBuilder", u"Diagram builder", u"Конструктор схемы"},
    {"diagBlocks", u"Blocks", u"Блоки"},
    {"diagLinks", u"Links", u"Связи"},
    {"diagAddLink", u"Add link", u"Добавить связь"},
    {"diagBlockLabel", u"Block label", u"Название блока"},
    {"diagLabel", u"Label", u"Подпись"},
    {"diagFrom", u"From", u"От"},
    {"diagTo", u"To", u"К"},
    {"diagDirection", u"Direction", u"Направление"},
    {"diagTopDown", u"Top-down", u"Сверху вниз"},
    {"diagLeftRight", u"Left-right", u"Слева направо"},
    {"drawTitle", u"Drawing", u"Рисование"},
    {"drawPen", u"Pen", u"Кисть"},
    {"drawEraser", u"Eraser", u"Ластик"},
    {"drawUndo", u"Undo", u"Отменить"},
    {"drawClear", u"Clear", u"Очистить"},
    {"drawSave", u"Save drawing", u"Сохранить рисунок"},
    {"voiceRecord", u"Dictate", u"Надиктовать"},
    {"voiceRecording", u"Recording", u"Идёт запись"},
    {"voiceStopAndTranscribe", u"Stop and transcribe", u"Остановить и расшифровать"},
    {"voiceEmpty", u"There was nothing to record", u"Записывать было нечего"},
    {"voiceFailed", u"Could not record", u"Не удалось записать"},
    {"voiceNoAccess", u"No microphone access", u"Нет доступа к микрофону"},
    {"voiceNeedsTools", u"Recording needs these programs", u"Для записи нужны программы"},
    {"transcribing", u"Transcribing…", u"Расшифровка…"},
    {"transcribeFailed", u"Could not transcribe", u"Не удалось расшифровать"},
    {"whisperMissingTitle", u"Transcriber needed", u"Нужен транскрибатор"},
    {"whisperMissingBody",
        u"Transcription runs on this computer, with no internet and no keys. The program and the "
        u"model — about 550 MB — are downloaded once.",
        u"Расшифровка идёт на этом компьютере, без интернета и без ключей. Один раз нужно скачать "
        u"программу и модель — около 550 МБ."},
    {"whisperInstall", u"Download", u"Скачать"},
    {"whisperInstalling", u"Installing…", u"Установка…"},
    {"whisperDownloadingModel", u"Downloading the model…", u"Загрузка модели…"},
    {"whisperInstallFailed", u"Could not install the transcriber",
        u"Не удалось установить транскрибатор"},
    // Where no prebuilt program is published (Linux), the install dialog says how to get one.
    {"whisperNeedsProgram",
        u"No ready-made program is published for this system. Install whisper.cpp so that "
        u"whisper-cli is on the search path (PATH), for example from your distribution’s packages "
        u"or built from github.com/ggml-org/whisper.cpp; Download then fetches only the model.",
        nullptr},
};

// Stands in for a formatted value: unique and unlike any catalogue text, so the output shows
// where each parameter landed.
QString marker(const QString &param)
{
    // For example, marker("count") gives <count>. That text appears in no catalogue text, so where
    // it shows up in the output is clear.
    return QStringLiteral("<%1>").arg(param);
}

struct Message
{
    // The catalogue key, as spelled in kExpected.
    QString key;
    // Parameter names in the order the method takes them; each one must appear exactly once in the
    // output.
    QStringList params;
    // Calls the message's method on a given catalogue, passing markers as arguments.
    std::function<QString(const AppL10n &)> get;
};

// Every message of the catalogue, reached through its method; parameters get their markers.
QList<Message> allMessages()
{
    QList<Message> out;
// Runs once for each parameterless message named by FOLIVRA_L10N_PLAIN_TEXTS. A name ending in an
// underscore loses it to form the key, so x_ gives the key x.
#define FOLIVRA_TEST_PLAIN(name)                                                                   \
    out.append({QStringLiteral(#name).chopped(QStringLiteral(#name).endsWith('_') ? 1 : 0), {},    \
        [](const AppL10n &l) { return l.name(); }});
    // Only messages without parameters come from the list. Each message with parameters is added
    // by hand below with its parameter names.
    FOLIVRA_L10N_PLAIN_TEXTS(FOLIVRA_TEST_PLAIN)
#undef FOLIVRA_TEST_PLAIN
    const auto m = [](const char *p) { return marker(QString::fromLatin1(p)); };
    out.append({"confirmMoveTo", {"folderName"},
        [=](const AppL10n &l) { return l.confirmMoveTo(m("folderName")); }});
    out.append({"importedCount", {"count"},
        [=](const AppL10n &l) { return l.importedCount(m("count")); }});
    out.append({"largeNoteNotice", {"size"},
        [=](const AppL10n &l) { return l.largeNoteNotice(m("size")); }});
    out.append({"foreignNoteNotice", {"encoding"},
        [=](const AppL10n &l) { return l.foreignNoteNotice(m("encoding")); }});
    out.append({"importConverted", {"files"},
        [=](const AppL10n &l) { return l.importConverted(m("files")); }});
    out.append({"importSkipped", {"files"},
        [=](const AppL10n &l) { return l.importSkipped(m("files")); }});
    out.append({"everyNMinutes", {"n"}, [=](const AppL10n &l) { return l.everyNMinutes(m("n")); }});
    out.append({"lastSync", {"when"}, [=](const AppL10n &l) { return l.lastSync(m("when")); }});
    out.append({"profileVersion", {"version"},
        [=](const AppL10n &l) { return l.profileVersion(m("version")); }});
    // Markers are passed in the listed order, so a method that used its arguments in the wrong
    // places would put each marker in the wrong spot and fail the word-for-word check.
    out.append({"storageSummary", {"files", "mb"},
        [=](const AppL10n &l) { return l.storageSummary(m("files"), m("mb")); }});
    out.append({"storageFreed", {"mb"}, [=](const AppL10n &l) { return l.storageFreed(m("mb")); }});
    out.append({"massDeletionMessage", {"count", "cloud", "names"}, [=](const AppL10n &l) {
        return l.massDeletionMessage(m("count"), m("cloud"), m("names"));
    }});
    out.append({"massDeletionHereMessage", {"count", "cloud", "names"}, [=](const AppL10n &l) {
        return l.massDeletionHereMessage(m("count"), m("cloud"), m("names"));
    }});
    out.append({"updateAvailable", {"version"},
        [=](const AppL10n &l) { return l.updateAvailable(m("version")); }});
    return out;
}

// The expected text with each "{name}" replaced by the marker of that parameter.
QString withMarkers(const char16_t *text, const QStringList &params)
{
    // Each {p} becomes p's marker; for example, "Imported: {count}" with parameter count becomes
    // "Imported: <count>".
    QString out = QString::fromUtf16(text);
    for (const QString &p : params)
        out.replace('{' + p + '}', marker(p));
    return out;
}

const Expected *expectedFor(const QString &key)
{
    // Scans kExpected in order and returns null when the key is not listed.
    for (const Expected &e : kExpected) {
        if (key == QLatin1String(e.key))
            return &e;
    }
    return nullptr;
}

} // namespace

TEST(AppL10nKeys, EveryListedMessageHasAMethod)
{
    // Every message needs an entry in kExpected.
    const QList<Message> messages = allMessages();
    QSet<QString> keys;
    for (const Message &m : messages) {
        EXPECT_NE(expectedFor(m.key), nullptr) << m.key.toStdString();
        keys.insert(m.key);
    }
    // The set is as large as the list only when no key repeats.
    EXPECT_EQ(keys.size(), messages.size());
    // Equal counts, together with the entries found above, mean that kExpected holds nothing
    // without a method.
    EXPECT_EQ(keys.size(), std::size(kExpected));
}

class Catalogue : public ::testing::TestWithParam<QString>
{
protected:
    // Each test gets its own catalogue, loaded by the delegate for the locale the test is run
    // with.
    std::unique_ptr<AppL10n> l10n = AppL10nDelegate::load(GetParam());
};

TEST_P(Catalogue, EveryMessageIsPresentWithItsParameters)
{
    for (const Message &m : allMessages()) {
        // Names the message in any failure reported inside this loop.
        SCOPED_TRACE(m.key.toStdString());
        const QString text = m.get(*l10n);
        // Every language gives a non-empty text with no spaces at either end.
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_EQ(text, text.trimmed());
        // A dropped or doubled parameter changes the count away from 1.
        for (const QString &p : m.params)
            EXPECT_EQ(text.count(marker(p)), 1) << text.toStdString();
        // Leftover braces would be a misspelt parameter; straight quotes a missed typographic one.
        EXPECT_FALSE(text.contains('{') || text.contains('}')) << text.toStdString();
        EXPECT_FALSE(text.contains('"')) << text.toStdString();
    }
}

TEST_P(Catalogue, KeepsNamesAndTakesTheLanguagesDirection)
{
    // The catalogue reports the name it was loaded with, and only ar is right-to-left.
    EXPECT_EQ(l10n->localeName(), GetParam());
    EXPECT_EQ(l10n->isRightToLeft(), GetParam() == "ar");
    // The app title and the cloud name are the same in every language.
    EXPECT_EQ(l10n->appTitle(), QStringLiteral("Folivra"));
    EXPECT_EQ(l10n->cloudGoogle(), QStringLiteral("Google Drive"));
}

// Makes one instance per supported locale and names it after the locale, so a failure shows which
// language broke.
INSTANTIATE_TEST_SUITE_P(AllLanguages, Catalogue,
    ::testing::ValuesIn(AppL10nDelegate::supportedLocales()),
    [](const auto &info) { return info.param.toStdString(); });

TEST(AppL10n, EnglishAndRussianReadWordForWord)
{
    const auto en = AppL10nDelegate::load("en");
    const auto ru = AppL10nDelegate::load("ru");
    for (const Message &m : allMessages()) {
        SCOPED_TRACE(m.key.toStdString());
        const Expected *e = expectedFor(m.key);
        // ASSERT stops this message only, because EveryListedMessageHasAMethod already checks the
        // keys.
        ASSERT_NE(e, nullptr);
        // English must match everywhere; Russian is compared only where kExpected gives a text.
        EXPECT_EQ(m.get(*en), withMarkers(e->en, m.params));
        if (e->ru) {
            EXPECT_EQ(m.get(*ru), withMarkers(e->ru, m.params));
        }
    }
}

TEST(AppL10n, ParametersGoInAsGiven)
{
    const auto en = AppL10nDelegate::load("en");
    const auto ru = AppL10nDelegate::load("ru");
    // No singular or plural forms, no number formatting.
    EXPECT_EQ(en->storageSummary("1", "0.1"), QStringLiteral("1 files · 0.1 MB"));
    EXPECT_EQ(ru->storageSummary("1", "0.1"), QStringLiteral("1 файлов · 0.1 МБ"));
    // A value that looks like a placeholder is still just a value.
    EXPECT_EQ(en->storageSummary("{mb}", "2"), QStringLiteral("{mb} files · 2 MB"));
    EXPECT_EQ(en->confirmMoveTo("{folderName}"), QStringLiteral("Move to “{folderName}”?"));
    // An empty value leaves only the quotation marks.
    EXPECT_EQ(ru->confirmMoveTo(""), QStringLiteral("Переместить в «»?"));
}

// French sets "?", ":" and guillemets off with no-break spaces, so a line never starts with them.
TEST(AppL10n, FrenchKeepsItsSpacing)
{
    const auto fr = AppL10nDelegate::load("fr");
    // Both the no-break space U+00A0 and the narrow no-break space U+202F count.
    const auto isNoBreakSpace = [](QChar c) { return c == u'\u00A0' || c == u'\u202F'; };
    for (const Message &m : allMessages()) {
        const QString text = m.get(*fr);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // These marks need a no-break space right before them.
            if (c == u'?' || c == u':' || c == u'»' || c == u'!' || c == u';') {
                // i > 0 is tested first, so a mark at the very start fails without reading before
                // the text.
                EXPECT_TRUE(i > 0 && isNoBreakSpace(text[i - 1])) << text.toStdString();
            }
            // An opening guillemet needs a no-break space right after it, and the bounds test
            // comes first.
            if (c == u'«') {
                EXPECT_TRUE(i + 1 < text.size() && isNoBreakSpace(text[i + 1]))
                    << text.toStdString();
            }
        }
    }
}

TEST(AppL10nDelegate, ListsTheLanguagesInOrder)
{
    // The supported locales are bare language codes in alphabetical order.
    EXPECT_EQ(AppL10nDelegate::supportedLocales(),
        QStringList({"ar", "de", "en", "es", "fr", "hi", "ja", "pt", "ru", "zh"}));
    EXPECT_FALSE(AppL10nDelegate::shouldReload());
}

TEST(AppL10nDelegate, CanonicalisesTheLanguage)
{
    // A few codes are replaced by others, iw by he for example. Region, script and encoding
    // suffixes are dropped whether joined by - or _, the result is in lower case, and empty input
    // stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"iw", "he"},
        {"in", "id"},
        {"ji", "yi"},
        {"jw", "jv"},
        {"mo", "ro"},
        {"aam", "aas"},
        {"yuu", "yug"},
        {"iw-IL", "he"},
        {"pt-BR", "pt"},
        {"de_CH", "de"},
        {"zh-Hant-TW", "zh"},
        {"EN-us", "en"},
        {"ru_RU.UTF-8", "ru"},
        {"", ""},
    };
    for (const auto &[locale, language] : cases)
        EXPECT_EQ(AppL10nDelegate::canonicalLanguage(locale), language) << locale;
}

TEST(AppL10nDelegate, LoadsByLanguageAlone)
{
    // Loading goes by language alone, so a region-qualified name loads the bare language.
    EXPECT_EQ(AppL10nDelegate::load("pt-BR")->localeName(), QStringLiteral("pt"));
    EXPECT_EQ(AppL10nDelegate::load("de_CH")->localeName(), QStringLiteral("de"));
    EXPECT_EQ(AppL10nDelegate::load("zh-TW")->localeName(), QStringLiteral("zh"));
    // isSupported also ignores the region, while iw and it are both refused.
    EXPECT_TRUE(AppL10nDelegate::isSupported("ar-EG"));
    EXPECT_FALSE(AppL10nDelegate::isSupported("iw"));
    EXPECT_FALSE(AppL10nDelegate::isSupported("it"));

    // An unsupported locale throws Error. FAIL is reached only when no exception comes.
    try {
        AppL10nDelegate::load("iw");
        FAIL() << "an unsupported locale loaded";
    } catch (const Error &e) {
        // Only the start of the text is checked, up to the locale name.
        EXPECT_TRUE(e.text().startsWith("AppL10n.delegate failed to load unsupported locale \"iw"))
            << e.what();
    }
}

TEST(AppL10nDelegate, ResolvesThePreferredLocales)
{
    // The first preferred locale whose language is supported wins, and the order of the list
    // decides between two supported ones. With no supported entry, or an empty list, the answer is
    // ar.
    const struct
    {
        QStringList preferred;
        const char *resolved;
    } cases[] = {
        {{"pt-BR"}, "pt"},
        {{"zh-TW"}, "zh"},
        {{"iw-IL", "fr-FR"}, "fr"}, // "iw" is Hebrew, which we lack
        {{"it", "de"}, "de"},
        {{"it"}, "ar"},
        {{}, "ar"},
        {{"en-GB", "ru"}, "en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppL10nDelegate::resolveLocale(c.preferred), c.resolved)
            << c.preferred.join(',').toStdString();
}
