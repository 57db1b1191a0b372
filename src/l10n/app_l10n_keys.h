/*
 * Lists every message key once as X-macros that each user expands with its own X. app_l10n.h
 * expands both lists into the Text enum, plain texts first and then those with parameters,
 * followed by Count, so a key's enum value is its position in that combined order. Only the plain
 * list is expanded into getters that return text(key) directly; the keys with parameters get
 * hand-written methods instead.
 */
#pragma once

// The keys of the message catalogue, as X-macro lists: X(name) once per message.
//
// Every key is also the name of the catalogue's method for it (`l10n.drawTitle()`), except where
// C++ forbids the name:
//     delete  ->  delete_()
//
// FOLIVRA_L10N_PLAIN_TEXTS lists the messages without parameters; FOLIVRA_L10N_PARAM_TEXTS the
// ones that take parameters, whose methods are written out in app_l10n.h.

#define FOLIVRA_L10N_PLAIN_TEXTS(X)                                                                \
    /* General */                                                                                  \
    X(appTitle)                                                                                    \
    X(ok)                                                                                          \
    X(cancel)                                                                                      \
    X(delete_)                                                                                     \
    X(insert)                                                                                      \
    X(connect)                                                                                     \
    X(disconnect)                                                                                  \
    X(duplicate)                                                                                   \
    X(restore)                                                                                     \
    X(lock)                                                                                        \
    X(unlock)                                                                                      \
    X(share)                                                                                       \
    X(shareMd)                                                                                     \
    X(sharePdf)                                                                                    \
    X(shareSaveCopy)                                                                               \
    X(shareCopyFile)                                                                               \
    X(shareShowInFolder)                                                                           \
    X(shareAttachToEmail)                                                                          \
    X(shareNoFileManager)                                                                          \
    X(shareNoMailProgram)                                                                          \
    X(close)                                                                                       \
    X(search)                                                                                      \
    X(preview)                                                                                     \
    X(raw)                                                                                         \
    X(editNote)                                                                                    \
    X(newNote)                                                                                     \
    X(noNotes)                                                                                     \
    X(pickNote)                                                                                    \
    X(noSearchResults)                                                                             \
    X(noteTitle)                                                                                   \
    X(openNote)                                                                                    \
    X(addAttachment)                                                                               \
    X(insertDiagram)                                                                               \
    X(openSite)                                                                                    \
    X(rootFolder)                                                                                  \
    X(createFolder)                                                                                \
    X(folderName)                                                                                  \
    X(renameFolder)                                                                                \
    X(moveFolder)                                                                                  \
    X(moveFolderTo)                                                                                \
    X(importMd)                                                                                    \
    X(rescan)                                                                                      \
    /* Folder names refused */                                                                     \
    X(folderNameEmpty)                                                                             \
    X(folderNameLeadingDot)                                                                        \
    X(folderNameForbiddenCharacter)                                                                \
    X(folderNameControlCharacter)                                                                  \
    X(folderNameTrailingDotOrSpace)                                                                \
    X(folderNameReserved)                                                                          \
    /* Tabs */                                                                                     \
    X(tabNotes)                                                                                    \
    X(tabHistory)                                                                                  \
    X(tabTrash)                                                                                    \
    X(tabSync)                                                                                     \
    X(tabProfile)                                                                                  \
    /* Confirmations */                                                                            \
    X(noteInTrashRestore)                                                                          \
    X(largeNoteEdit)                                                                               \
    X(convertToUtf8)                                                                               \
    X(convertedToUtf8)                                                                             \
    X(noteNotSaved)                                                                                \
    X(confirmTrashNote)                                                                            \
    X(confirmDeleteFolder)                                                                         \
    X(confirmDeleteForever)                                                                        \
    X(confirmEmptyTrash)                                                                           \
    X(emptyTrash)                                                                                  \
    X(trashEmpty)                                                                                  \
    /* Formatting toolbar */                                                                       \
    X(fmtBold)                                                                                     \
    X(fmtItalic)                                                                                   \
    X(fmtStrike)                                                                                   \
    X(fmtCode)                                                                                     \
    X(fmtHeading)                                                                                  \
    X(fmtList)                                                                                     \
    X(fmtCheck)                                                                                    \
    X(fmtQuote)                                                                                    \
    X(fmtLink)                                                                                     \
    /* History actions and days */                                                                 \
    X(actOpen)                                                                                     \
    X(actCreate)                                                                                   \
    X(actEdit)                                                                                     \
    X(actTrash)                                                                                    \
    X(actRestore)                                                                                  \
    X(actDestroy)                                                                                  \
    X(actMove)                                                                                     \
    X(actImport)                                                                                   \
    X(actCheck)                                                                                    \
    X(actUncheck)                                                                                  \
    X(actFolderCreate)                                                                             \
    X(actFolderRename)                                                                             \
    X(actFolderMove)                                                                               \
    X(actFolderDelete)                                                                             \
    X(historyToday)                                                                                \
    X(historyYesterday)                                                                            \
    X(historyNoteGone)                                                                             \
    X(historyEmpty)                                                                                \
    X(showDiff)                                                                                    \
    /* Sync */                                                                                     \
    X(syncNow)                                                                                     \
    X(syncInterval)                                                                                \
    X(syncOff)                                                                                     \
    X(syncNoTasks)                                                                                 \
    X(neverSynced)                                                                                 \
    X(opUpload)                                                                                    \
    X(opDownload)                                                                                  \
    X(opDeleteLocal)                                                                               \
    X(opDeleteRemote)                                                                              \
    X(opMkdir)                                                                                     \
    X(opConflict)                                                                                  \
    X(conflictTitle)                                                                               \
    X(conflictMessage)                                                                             \
    X(conflictUseLocal)                                                                            \
    X(conflictUseRemote)                                                                           \
    X(mergeLocalLibraryPrompt)                                                                     \
    X(cloudGoogle)                                                                                 \
    X(cloudYandex)                                                                                 \
    X(yandexManualHint)                                                                            \
    X(yandexTokenLabel)                                                                            \
    X(massDeletionTitle)                                                                           \
    X(massDeletionDelete)                                                                          \
    X(massDeletionRestore)                                                                         \
    X(massDeletionLater)                                                                           \
    X(massDeletionHereTitle)                                                                       \
    X(massDeletionDeleteThere)                                                                     \
    X(massDeletionRestoreHere)                                                                     \
    /* Profile and storage */                                                                      \
    X(profileClouds)                                                                               \
    X(profileCheckUpdates)                                                                         \
    X(profileLicenses)                                                                             \
    X(themeTitle)                                                                                  \
    X(openInEdit)                                                                                  \
    X(storageTitle)                                                                                \
    X(storageRecalc)                                                                               \
    X(storageClearCache)                                                                           \
    X(storageClearConfirm)                                                                         \
    X(mediaThresholdLabel)                                                                         \
    /* Updates and release notes */                                                                \
    X(updateChecking)                                                                              \
    X(updateUpToDate)                                                                              \
    X(updateInstall)                                                                               \
    X(updateProgress)                                                                              \
    X(updateVerifying)                                                                             \
    X(updateFailed)                                                                                \
    X(whatsNewTitle)                                                                               \
    X(whatsNewGotIt)                                                                               \
    /* Agreement */                                                                                \
    X(agreementTitle)                                                                              \
    X(agreementOpen)                                                                               \
    X(agreementAccept)                                                                             \
    X(agreementContinue)                                                                           \
    /* Diagram builder */                                                                          \
    X(diagBuilder)                                                                                 \
    X(diagBlocks)                                                                                  \
    X(diagLinks)                                                                                   \
    X(diagAddLink)                                                                                 \
    X(diagBlockLabel)                                                                              \
    X(diagLabel)                                                                                   \
    X(diagFrom)                                                                                    \
    X(diagTo)                                                                                      \
    X(diagDirection)                                                                               \
    X(diagTopDown)                                                                                 \
    X(diagLeftRight)                                                                               \
    /* Drawing pad */                                                                              \
    X(drawTitle)                                                                                   \
    X(drawPen)                                                                                     \
    X(drawEraser)                                                                                  \
    X(drawUndo)                                                                                    \
    X(drawClear)                                                                                   \
    X(drawSave)                                                                                    \
    /* Voice and transcriber */                                                                    \
    X(voiceRecord)                                                                                 \
    X(voiceRecording)                                                                              \
    X(voiceStopAndTranscribe)                                                                      \
    X(voiceEmpty)                                                                                  \
    X(voiceFailed)                                                                                 \
    X(voiceNoAccess)                                                                               \
    X(voiceNeedsTools)                                                                             \
    X(transcribing)                                                                                \
    X(transcribeFailed)                                                                            \
    X(whisperMissingTitle)                                                                         \
    X(whisperMissingBody)                                                                          \
    X(whisperInstall)                                                                              \
    X(whisperInstalling)                                                                           \
    X(whisperDownloadingModel)                                                                     \
    X(whisperInstallFailed)                                                                        \
    X(whisperNeedsProgram)

// Each name here is also an AppL10n method that fills its pattern through fill, and the
// placeholder names a pattern must contain are those that method passes: "count", "cloud" and
// "names" for massDeletionMessage, for example. These keys take the enum values after the last
// plain text, so moving or inserting a key renumbers every later key up to Count.
#define FOLIVRA_L10N_PARAM_TEXTS(X)                                                                \
    X(confirmMoveTo)                                                                               \
    X(importedCount)                                                                               \
    X(largeNoteNotice)                                                                             \
    X(foreignNoteNotice)                                                                           \
    X(importConverted)                                                                             \
    X(importSkipped)                                                                               \
    X(everyNMinutes)                                                                               \
    X(lastSync)                                                                                    \
    X(profileVersion)                                                                              \
    X(storageSummary)                                                                              \
    X(storageFreed)                                                                                \
    X(updateAvailable)                                                                             \
    X(massDeletionMessage)                                                                         \
    X(massDeletionHereMessage)
