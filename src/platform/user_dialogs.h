#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// The dialogs that ask the user for a text, files or a folder.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // An input box with a prompt; an empty caption shows the application
    // title. Cancel gives "".
    virtual QString inputBox(const QString& prompt, const QString& caption, const QString& defaultAnswer) = 0;

    // Multi-select open dialog. filter is written as Qt writes filters
    // ("Zip Files (*.zip)"). Returns the chosen full paths; empty on cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;

    // Save dialog: filters as Qt writes them, separated by ";;"; an empty
    // name field, no default suffix and no overwrite prompt of its own.
    // Returns the path exactly as chosen, or "" on cancel.
    virtual QString saveFile(const QString& title, const QString& filters) = 0;

    // Folder picker with an instruction text, pre-selecting startFolder.
    // Returns the chosen folder without a trailing separator (the root stays
    // "/"), or "" on cancel.
    virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
};

} // namespace corvane
