/*
 * Reads a list file in one go and sorts its failures into the few states a user is told about.
 * readListFile takes the status of a failure from listFileStatusOf and keeps the reason as ANSI
 * text, from which the listFileMessage overloads build what is shown.
 */
#include "addrlist/list_file.h"

#include "platform/files.h"
#include "platform/text.h"

namespace mivuno::addrlist {

ListFileStatus listFileStatusOf(const platform::FileError& error) {
    switch (error.step) {
        case platform::FileStep::size:
            return ListFileStatus::cannotGetSize;
        case platform::FileStep::read:
        case platform::FileStep::tooLarge:
            return ListFileStatus::cannotRead;
        default:
            return ListFileStatus::cannotOpen;
    }
}

ListFileBytes readListFile(const std::string& path) {
    platform::FileRead read = platform::readRegularFile(path, kMaxListFileBytes);
    ListFileBytes out;
    if (!read.error) {
        out.bytes = std::move(read.bytes);
        return out;
    }
    // The status and the reason are both taken from the error, so it is moved out last.
    out.status = listFileStatusOf(*read.error);
    out.reason = platform::utf8ToAnsi(read.error->reason());
    out.error = std::move(read.error);
    return out;
}

std::string listFileMessage(ListFileStatus status) {
    switch (status) {
        case ListFileStatus::cannotGetSize:
            return "Cannot get file size";
        case ListFileStatus::cannotRead:
            return "Cannot read file";
        case ListFileStatus::ok:
        case ListFileStatus::cannotOpen:
            break;
    }
    return {};
}

std::string listFileMessage(const ListFileBytes& file) {
    std::string text = listFileMessage(file.status);
    // For cannotOpen the text is empty and stays so, even when a reason is set.
    if (!text.empty() && !file.reason.empty()) text += ": " + file.reason;
    return text;
}

}  // namespace mivuno::addrlist
