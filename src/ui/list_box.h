// The list box: an unsorted list of texts, entries in the order added, one shared datum per entry, a single
// selection and a notice when the user changes it. Every call runs whole on the GUI thread (any thread may
// call); between two calls other threads may change the list.
#pragma once

#include "ui/control.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::ui {

class ListBox : public Control {
  public:
    static constexpr ControlKind kKind = ControlKind::listBox;
    using Control::Control;

    // Appends an entry and returns its index; -1 when the list box does not exist.
    int add(std::string_view ansiText);
    // In one step: the index of a new entry with text and data, or nullopt when an entry's text is already
    // exactly text (see findExact) or the list box does not exist. The find and the add cannot be split by
    // another thread's add.
    std::optional<int> addUnlessListed(std::string_view ansiText, std::shared_ptr<void> data = nullptr);

    // The index of the first entry, from the top, whose text begins with ansiText, letter case ignored; -1
    // when there is none.
    int findPrefix(std::string_view ansiText) const;
    // The index of the first entry whose text is exactly ansiText (letter case counts); -1 when there is
    // none. One step on the GUI thread however long the list.
    int findExact(std::string_view ansiText) const;

    // Attaches data to entry index (replacing what it held); false when there is no such entry.
    bool setItemData(int index, std::shared_ptr<void> data);
    // The datum of entry index: nullptr until one is attached, and for a missing entry.
    std::shared_ptr<void> itemData(int index) const;
    template <typename T>
    std::shared_ptr<T> itemDataAs(int index) const {
        return std::static_pointer_cast<T>(itemData(index));
    }

    // The entry's text (whole); empty for a missing entry. The finds above compare it, whatever the entry
    // shows.
    std::string itemText(int index) const;
    // What the entry shows instead of its text (empty: its text again); false when there is no such entry.
    bool setItemLabel(int index, std::u16string_view label);
    // What the entry shows; empty for a missing entry.
    std::u16string itemLabel(int index) const;

    int count() const;
    // The selected entry, or -1.
    int currentSelection() const;
    // Selects entry index (-1 or a missing entry: none), without a notice.
    void setCurrentSelection(int index);
    // Removes every entry (their data are released by the list; holders elsewhere keep theirs). No notice.
    void reset();

    // onChange runs on the GUI thread when the user changes the selection or clicks the selected entry again
    // (not for the calls above). A click on the list's empty area keeps the selection.
    void onSelectionChange(std::function<void()> onChange);
};

ListBox addListBox(const Container& parent, int id, Rect where);

}  // namespace mivuno::ui
