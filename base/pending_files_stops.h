// What a stop does to the files of a run: the names the handler of a stop removes or puts back, in
// fixed buffers that the handler reads without allocating or freeing (a signal handler on Linux, a
// console control handler on its own thread on Windows). The system's file makes every change with
// the handler excluded (the stop signals blocked, or the list's lock held), together with the
// system call it goes with, so that a stop finds the list as it was before that step or after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace base::file_system {

template <typename Char, std::size_t kLength>
class StopList {
 public:
  using View = std::basic_string_view<Char>;
  // A run has at most two targets, each with a temporary name, a kept name and, once renamed, a
  // new target to remove again.
  static constexpr std::size_t kSlots = 8;

  // Lists `name`: a stop removes it. With `undo`, it is a new file put in place by a rename that
  // the stop undoes: Commit takes it off. False, with nothing listed, when `name` does not fit
  // (too long, or every slot taken).
  bool Add(View name, bool undo = false) {
    if (name.size() >= kLength) return false;
    for (Entry& entry : entries_) {
      if (entry.used) continue;
      Store(entry.name, name);
      entry.to[0] = Char();
      entry.undo = undo;
      entry.used = true;
      return true;
    }
    return false;
  }

  // Takes `name` off the list: a stop leaves it alone. Nothing when it is not listed.
  void Drop(View name) {
    if (Entry* entry = Find(name)) entry->used = false;
  }

  // The listed `name` holds the old file of `to`, which a rename just replaced: a stop renames it
  // back over `to`. False when `name` is not listed or `to` does not fit.
  bool PutBackAs(View name, View to) {
    Entry* entry = Find(name);
    if (entry == nullptr || to.size() >= kLength) return false;
    Store(entry->to, to);
    entry->undo = true;
    return true;
  }

  // Every replacement of the run stands: a stop undoes none any more. Old files that were to be
  // put back are only removed now, new targets stay.
  void Commit() {
    for (Entry& entry : entries_) {
      if (!entry.used || !entry.undo) continue;
      if (entry.to[0] == Char()) {
        entry.used = false;
      } else {
        entry.to[0] = Char();
        entry.undo = false;
      }
    }
  }

  // What a stop does: `put_back(name, to)` for each old file to put back, then `remove(name)` for
  // every other name, and the list is left empty. The callbacks get terminated strings.
  template <typename Remove, typename PutBack>
  void Act(Remove remove, PutBack put_back) {
    for (Entry& entry : entries_) {
      if (entry.used && entry.to[0] != Char()) put_back(entry.name, entry.to);
    }
    for (Entry& entry : entries_) {
      if (entry.used && entry.to[0] == Char()) remove(entry.name);
      entry.used = false;
    }
  }

 private:
  struct Entry {
    bool used;
    bool undo;
    Char name[kLength];
    Char to[kLength];  // empty: removed on a stop
  };

  static void Store(Char (&buffer)[kLength], View text) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = Char();
  }

  Entry* Find(View name) {
    const auto found =
        std::find_if(std::begin(entries_), std::end(entries_),
                     [&](const Entry& entry) { return entry.used && View(entry.name) == name; });
    return found == std::end(entries_) ? nullptr : found;
  }

  Entry entries_[kSlots];
};

}  // namespace base::file_system
