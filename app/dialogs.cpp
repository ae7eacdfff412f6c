#include "dialogs.h"

#include "services/messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>

namespace gui {

namespace {

// The columns of Qt's own file dialog in Russian. Qt's Russian texts (6.4) have no word for a
// folder's type ("Folder"), count "2 байты", size in "KiB" and date in the system's locale,
// which is "C" unless the session is Russian; the file types are the MIME comments, which
// are Russian already.
class RussianColumns final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : texts::fileSize(info.size());
        case 2:
            if (info.isRoot())
                return texts::fileTypeDrive();
            if (info.isDir())
                return texts::fileTypeFolder();
            break;
        case 3:
            return QLocale(QLocale::Russian, QLocale::Russia)
                .toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& caption,
                                            const QString& fileName, const QString& filter,
                                            QFileDialog::AcceptMode mode, const QString& folder) {
    auto dialog = std::make_unique<QFileDialog>(parent, caption);
    // Before anything else: the views are set up on it. A system's own dialog (where the
    // platform gives one) is in the system's language and does not use it.
    dialog->setProxyModel(new RussianColumns(dialog.get()));
    dialog->setAcceptMode(mode);
    // A typed name is taken as it stands: no extension is added, an existing file is replaced
    // without a question, and a name that does not exist may be given to open.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setNameFilter(filter);
    if (!folder.isEmpty() && QFileInfo(fileName).isRelative())
        dialog->setDirectory(folder);
    dialog->selectFile(fileName);
    return dialog;
}

std::optional<QString> SystemDialogs::run(QWidget* parent, const QString& caption,
                                          const QString& fileName, const QString& filter,
                                          QFileDialog::AcceptMode mode) {
    if (folder_.isEmpty())
        folder_ = documentsFolder();
    const std::unique_ptr<QFileDialog> dialog =
        makeFileDialog(parent, caption, fileName, filter, mode, folder_);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    QString chosen = dialog->selectedFiles().constFirst();
    folder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

std::optional<QString> SystemDialogs::openFileName(QWidget* parent, const QString& fileName,
                                                   const QString& filter) {
    return run(parent, texts::loadSampleCaption(), fileName, filter, QFileDialog::AcceptOpen);
}

std::optional<QString> SystemDialogs::saveFileName(QWidget* parent, const QString& caption,
                                                   const QString& fileName, const QString& filter) {
    return run(parent, caption, fileName, filter, QFileDialog::AcceptSave);
}

void SystemDialogs::showError(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace gui
