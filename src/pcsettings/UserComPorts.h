// The "User Com Ports" page: port names the user adds to the PC Settings port list by hand,
// for devices the system does not list.
#pragma once

#include <string>
#include <vector>

enum class UserPortAdd { Ignored, Duplicate, Added };

class CUserComPorts {
  public:
    // The port list entry for a typed port name, "User (/dev/ttyUSB3)" for "ttyUSB3" or
    // "/dev/ttyUSB3"; empty when the text names no port.
    static std::string EntryForName(const std::string& text);

    // Takes every entry of the tab's port list that contains "User" into the array.
    void Fill(const std::vector<std::string>& portList);
    // The page is shown: the list box is emptied and refilled from the array.
    void Refill();

    // Adds the entry for the typed text to the array and the list box. Ignored: the text
    // names no port; Duplicate: the entry is already there (the edit is cleared all the same).
    UserPortAdd Add(const std::string& text);
    // Removes the list box's selected entry and returns it; empty when nothing was removed.
    std::string DeleteSelected();

    // Selects a list box entry; an index outside the list clears the selection.
    void Select(int index);
    int Selected() const { return selected_; }
    std::string SelectedEntry() const;
    // Only entries beginning with "User " can be deleted.
    bool CanDelete() const;

    const std::vector<std::string>& Entries() const { return entries_; }
    const std::vector<std::string>& Items() const { return items_; }
    const std::string& LastAdded() const { return lastAdded_; }
    const std::string& LastDeleted() const { return lastDeleted_; }

  private:
    std::vector<std::string> entries_;  // the page's array
    std::vector<std::string> items_;    // its list box
    int selected_ = -1;
    std::string lastAdded_;
    std::string lastDeleted_;
};
