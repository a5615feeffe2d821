/*
 * Turns the rows into the bytes of a TXT or M3U8 file and hands them to an atomic replace.
 * exportList asks for a path, exportListTo reads the rows for it, and exportChannelsTo does the
 * writing for both. TXT text is built whole first, because one row that cannot be written must
 * stop the export before the file is touched; M3U8 text is drawn through M3u8Pieces while the
 * channels are freed. File errors go through exportEnd, which makes a message and a result of
 * them.
 */
#include "addrlist/list_export.h"

#include "addrlist/ascii_runs.h"
#include "addrlist/list_file.h"
#include "addrlist/m3u_list.h"
#include "addrlist/txt_list.h"
#include "platform/files.h"
#include "platform/text.h"

namespace mivuno::addrlist {

namespace {

const std::vector<FileFilter>& exportFilters() {
    static const std::vector<FileFilter> filters = {
        {"All Files (*.*)", "*.*"},
        {"Text Files (*.txt)", "*.txt"},
        {"M3U8 Files (*.m3u8)", "*.m3u8"},
    };
    return filters;
}

// The UTF-8 text of an M3U8 list a piece at a time: the ANSI text of the channels up to about a piece's
// size, then converted, so that the whole text is never held, and never in both forms. The pieces end at
// line ends, where the conversion may cut the text. With release, each channel's buffer is freed once its
// text is written.
class M3u8Pieces {
  public:
    explicit M3u8Pieces(const ChannelList& list) : list_(list) { ansi_.reserve(kPiece + kPiece / 4); }
    // Releases each channel of list once its text is written.
    static M3u8Pieces releasing(ChannelList& list) {
        // list_ and releasing_ refer to the same list of the caller, which must outlive the
        // returned object.
        M3u8Pieces pieces(list);
        pieces.releasing_ = &list;
        return pieces;
    }
    // piece is a view of utf8_, so it holds only until the next call.
    bool next(std::string_view& piece) {
        if (done_) return false;
        ansi_.clear();
        // at_ alone would not do: a head of kPiece bytes or more leaves no room for a channel, so
        // at_ is still 0 on the second call.
        if (at_ == 0 && !headWritten_) {
            appendM3uHead(ansi_, list_.head);
            headWritten_ = true;
        }
        const std::vector<Channel>& channels = list_.channels;
        // The size is tested before a channel is added, so a piece can pass kPiece by the text of
        // its last channel; a channel is never split between pieces.
        for (; at_ < channels.size() && ansi_.size() < kPiece; ++at_) {
            appendM3uChannel(ansi_, channels[at_]);
            // Moved out, its buffer goes (an empty channel assigned to it would keep the buffer).
            if (releasing_) Channel written = std::move(releasing_->channels[at_]);
        }
        // Reached in the same call as the last channel. An empty list gets here on its first call
        // and gives one piece, made of the head and the closing lines.
        if (at_ == channels.size()) {
            appendM3uClosing(ansi_, list_.head);
            done_ = true;
        }
        utf8_ = listAnsiToUtf8(ansi_);
        piece = utf8_;
        return true;
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    const ChannelList& list_;
    ChannelList* releasing_ = nullptr;
    std::size_t at_ = 0;
    bool headWritten_ = false, done_ = false;
    std::string ansi_, utf8_;
};

ExportResult exportEnd(const std::optional<platform::FileError>& failed, platform::MessageSink& messages,
                       platform::FileError* failure) {
    if (!failed) return ExportResult::written;
    if (failure) *failure = *failed;
    switch (failed->step) {
        case platform::FileStep::create:
        case platform::FileStep::link:
        case platform::FileStep::open:
        case platform::FileStep::folder:
            messages.showMessage(platform::utf8ToAnsi("找不到文件"), kListErrorCaption);
            return ExportResult::createFailed;
        default:
            break;
    }
    // With code 0 there is no system error to quote, so a fixed text is shown.
    std::string reason = failed->code != 0 ? failed->reason() : std::string("not a regular file");
    messages.showMessage("Cannot write file: " + platform::utf8ToAnsi(reason), kListErrorCaption);
    return ExportResult::writeFailed;
}

}  // namespace

std::string formatTxtList(const std::vector<Channel>& channels, std::size_t* firstNotWhole) {
    return listAnsiToUtf8(formatTxtText(channels, firstNotWhole));
}

// Joins the pieces an export would write, but without releasing, so list keeps its channels.
std::string formatM3u8List(const ChannelList& list) {
    std::string out;
    M3u8Pieces pieces(list);
    for (std::string_view piece; pieces.next(piece);) out += piece;
    return out;
}

ExportResult exportListTo(RowList& rows, const std::string& path, platform::MessageSink& messages,
                          const ListHead& head, platform::FileError* failure) {
    // Tested here as well as in exportChannelsTo, so that a name of neither kind is refused before
    // the rows are read.
    if (listKindOf(path) == ListKind::none) {
        messages.showMessage(kExportKindMessage, kListErrorCaption);
        return ExportResult::unknownKind;
    }
    return exportChannelsTo(ChannelList{head, rows.readRows(0, rows.count())}, path, messages, failure);
}

ExportResult exportChannelsTo(ChannelList all, const std::string& path, platform::MessageSink& messages,
                              platform::FileError* failure) {
    const ListKind kind = listKindOf(path);
    if (kind == ListKind::none) {
        messages.showMessage(kExportKindMessage, kListErrorCaption);
        return ExportResult::unknownKind;
    }
    std::optional<platform::FileError> failed;
    if (kind == ListKind::m3u8) {
        // all belongs to this call, so its channels can be emptied as they are written; they are
        // gone after a failed write too.
        M3u8Pieces pieces = M3u8Pieces::releasing(all);
        failed = platform::replaceFileAtomically(
            path, [&pieces](std::string_view& piece) { return pieces.next(piece); });
        return exportEnd(failed, messages, failure);
    }
    std::size_t notWhole = std::string::npos;
    const std::string bytes = formatTxtList(all.channels, &notWhole);
    // Still npos when every row can be written whole; otherwise the index of the first that
    // cannot, shown counted from 1 (index 4 is row 5).
    if (notWhole != std::string::npos) {
        messages.showMessage("Cannot write file: row " + std::to_string(notWhole + 1) + " (" +
                                 std::string(all.channels[notWhole].name()) +
                                 ") cannot be written whole in a .txt list; choose .m3u8",
                             kListErrorCaption);
        return ExportResult::notWhole;
    }
    // The bytes hold all that is needed now, so the channels are freed before the write. The
    // message above still needs them for the row's name.
    all = ChannelList();
    failed = platform::replaceFileAtomically(path, bytes);
    return exportEnd(failed, messages, failure);
}

ExportResult exportList(RowList& rows, FileChooser& chooser, platform::MessageSink& messages,
                        const ListHead& head) {
    // Filter 0 is "*.*", which gives no extension of its own, so a name typed without one gets
    // "txt" unless another filter is chosen.
    std::optional<SaveChoice> choice = chooser.saveFile(exportFilters(), 0, "txt");
    if (!choice) return ExportResult::cancelled;
    return exportListTo(rows, choice->path, messages, head);
}

}  // namespace mivuno::addrlist
