/*
 * Shows the program's message boxes, input box and file and folder dialogs with Qt, each modal
 * over the active window. An empty caption becomes the application title, and CRs become line
 * feeds. Cancelling returns No, an empty string or an empty list.
 */
#include "desktop/desktop_services.h"
#include "platform/app_title.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace corvane {

namespace {

QWidget* dialogParent()
{
    // This may be null when no window of the program is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

QString shownCaption(const QString& caption)
{
    return caption.isEmpty() ? applicationTitle() : caption;
}

// Lone carriage returns separate sentences in Corvane's texts; Qt's boxes
// break lines on line feeds only.
QString shownText(const QString& text)
{
    QString t = text;
    // CR LF is replaced first; otherwise its CR would become a second line feed and "a\r\nb" would
    // show a blank line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

int QtMessageBox::show(const QString& text, const QString& caption, Icon icon, Buttons buttons, int defaultButton)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(shownCaption(caption));
    box.setText(shownText(text));
    switch (icon) {
    case Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Question:
        box.setIcon(QMessageBox::Question);
        break;
    case NoIcon:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // Any button set other than YesNo shows a single OK button and returns Ok.
    if (buttons == YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // No is the default only when asked for; any other value makes Yes the default.
        box.setDefaultButton(defaultButton == No ? QMessageBox::No : QMessageBox::Yes);
        // Escape, or closing the box, answers No.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Yes : No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Ok;
}

QString QtUserDialogs::inputBox(const QString& prompt, const QString& caption, const QString& defaultAnswer)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(dialogParent(), shownCaption(caption), shownText(prompt),
                                                 QLineEdit::Normal, defaultAnswer, &ok);
    // A cancelled box returns a null string, which callers see as an empty answer.
    return ok ? answer : QString();
}

QStringList QtUserDialogs::openFiles(const QString& title, const QString& filter)
{
    QFileDialog dialog(dialogParent(), title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling returns an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtUserDialogs::saveFile(const QString& title, const QString& filters)
{
    QFileDialog dialog(dialogParent(), title, QString(), filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwriting is not confirmed, no suffix is added, and no name is chosen in advance, so the
    // returned path is exactly what the user chose.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    // The first selected file is returned, or an empty string if there is none.
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString QtUserDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    QFileDialog dialog(dialogParent(), prompt, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::LookIn, prompt);
    // The start folder is also selected, so accepting at once returns it.
    if (!startFolder.isEmpty())
        dialog.selectFile(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    QString folder = chosen.first();
    // Trailing slashes are removed, but a lone "/" is kept: "/home/a/" becomes "/home/a".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace corvane
