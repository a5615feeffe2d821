#include "ui/file_dialog.h"

#include "ui/ansi_text.h"
#include "ui/control_node.h"
#include "ui/dialog_hooks.h"

#include <QFileDialog>

#include <algorithm>

namespace mivuno::ui {
namespace {

detail::DialogHook<std::optional<std::vector<FilePath>>(const OpenFileRequest&)>& openHook() {
    static detail::DialogHook<std::optional<std::vector<FilePath>>(const OpenFileRequest&)> hook;
    return hook;
}

detail::DialogHook<std::optional<SavedFile>(const SaveFileRequest&)>& saveHook() {
    static detail::DialogHook<std::optional<SavedFile>(const SaveFileRequest&)> hook;
    return hook;
}

// Qt reads a filter's patterns from its last "( ... )", separated by spaces. A name that ends in its own
// pattern list, as "Video Files (*.mkv;*.mp4)" does, is shown without it so that the list is not shown twice.
// "*.*" means every file, as on Windows; to Qt it means names with a dot, so it becomes "*" and a file
// without an extension shows too.
QString qtFilter(const FileFilter& filter) {
    QString patterns = fromAnsi(filter.pattern);
    QString name = fromAnsi(filter.name).trimmed();
    const QString ownList = QStringLiteral("(") + patterns + QStringLiteral(")");
    if (name.endsWith(ownList)) name.chop(ownList.size());
    QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : list) {
        p = p.trimmed();
        if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    }
    return name.trimmed() + QStringLiteral(" (") + list.join(QLatin1Char(' ')).simplified() +
           QStringLiteral(")");
}

QStringList qtFilters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) out << qtFilter(f);
    return out;
}

void prepare(QFileDialog& dialog, const QStringList& filters, int filterIndex) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (filters.isEmpty()) return;
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[std::clamp(filterIndex, 0, static_cast<int>(filters.size()) - 1)]);
}

// The extension a name typed without one gets while filter is chosen: the filter's own when it names exactly
// one ("*.txt"), else the request's default.
QString suffixFor(const FileFilter* filter, const std::string& defaultExtension) {
    if (filter) {
        const std::string& p = filter->pattern;
        if (p.size() > 2 && p.compare(0, 2, "*.") == 0 && p.find_first_of(";*?", 2) == std::string::npos) {
            return fromAnsi(std::string_view(p).substr(2));
        }
    }
    return fromAnsi(defaultExtension);
}

}  // namespace

std::optional<std::vector<FilePath>> openFileDialog(const Window& owner, const OpenFileRequest& request) {
    auto result = runOnGuiThread([&]() -> std::optional<std::vector<FilePath>> {
        if (auto hook = openHook().get()) return hook(request);
        QFileDialog dialog(detail::widgetAs<QWidget>(owner.node()));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        prepare(dialog, qtFilters(request.filters), request.filterIndex);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        std::vector<FilePath> paths;
        for (const QString& path : dialog.selectedFiles()) paths.push_back(filePathFromQt(path));
        if (paths.empty()) return std::nullopt;
        return paths;
    });
    return result ? std::move(*result) : std::nullopt;
}

std::optional<SavedFile> saveFileDialog(const Window& owner, const SaveFileRequest& request) {
    auto result = runOnGuiThread([&]() -> std::optional<SavedFile> {
        if (auto hook = saveHook().get()) return hook(request);
        QFileDialog dialog(detail::widgetAs<QWidget>(owner.node()));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = qtFilters(request.filters);
        prepare(dialog, filters, request.filterIndex);
        auto chosenIndex = [&] {
            return std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
        };
        auto chosenFilter = [&]() -> const FileFilter* {
            if (request.filters.empty()) return nullptr;
            return &request.filters[static_cast<std::size_t>(chosenIndex())];
        };
        // The suffix follows the chosen filter, so the overwrite question is asked for the name that is
        // written.
        dialog.setDefaultSuffix(suffixFor(chosenFilter(), request.defaultExtension));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&] {
            dialog.setDefaultSuffix(suffixFor(chosenFilter(), request.defaultExtension));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return SavedFile{filePathFromQt(dialog.selectedFiles().front()), chosenIndex()};
    });
    return result ? std::move(*result) : std::nullopt;
}

void setOpenDialogHook(std::function<std::optional<std::vector<FilePath>>(const OpenFileRequest&)> hook) {
    openHook().set(std::move(hook));
}

void setSaveDialogHook(std::function<std::optional<SavedFile>(const SaveFileRequest&)> hook) {
    saveHook().set(std::move(hook));
}

}  // namespace mivuno::ui
