// PendingFiles: every picture of a run put in place, or none.
#include "base/pending_files.h"

#include <system_error>

#include <fmt/format.h>

#include "base/pending_files_system.h"

namespace base {

namespace fsys = file_system;

struct PendingFiles::Target {
  std::string name;  // as given, for messages
  fsys::Examined examined;
  std::string bytes;
  fsys::Path temporary;  // written beside the target; empty when none is pending
  fsys::Path kept;       // the old file's second name; empty when none
  bool renamed = false;  // the temporary file is the target now
  AddOptions options;
  std::string kept_for_good;  // the old file's name after the run, as shown; empty when none
  bool copied = false;        // kept as a copy: the old file has other names, which keep it
};

namespace {

using Target = PendingFiles::Target;

std::string CannotWrite(const Target& target, const fsys::SystemFailure& failure) {
  return fmt::format("cannot write {}: {}", target.name, failure.reason);
}

// Why no file could be made beside `target`, in words that say what to change.
std::string FolderRefused(const Target& target, const fsys::SystemFailure& failure) {
  // Absolute, so that the operator knows which folder, whatever the name's form.
  std::error_code ignored;
  const fsys::Path folder = std::filesystem::absolute(target.examined.file, ignored).parent_path();
  return fmt::format(
      "cannot write {}: no new file can be made in the folder {} ({}); level-preview writes {} "
      "as a new file there and renames it over the old one",
      target.name, fsys::Shown(folder), failure.reason, target.options.written);
}

// Puts back the targets renamed so far, the last first. Returns what could not be put back.
std::string PutBack(std::vector<std::unique_ptr<Target>>& targets) {
  std::string lost;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    Target& target = **it;
    if (!target.renamed) continue;
    try {
      if (target.examined.kind == fsys::Kind::kMissing) {
        std::string reason;
        if (!fsys::Remove(target.examined.file, &reason)) {
          lost += fmt::format("; {} could not be removed again ({})", target.name, reason);
        }
      } else {
        fsys::PutBack(target.kept, target.examined.file);
        target.kept.clear();
      }
      target.renamed = false;
    } catch (const fsys::SystemFailure& failure) {
      // The old file stays under its second name, said rather than removed.
      fsys::StopWatching(target.kept);
      lost += fmt::format("; {} could not be put back ({}): the old file is {}", target.name,
                          failure.reason, fsys::Shown(target.kept));
      target.kept.clear();
    }
  }
  return lost;
}

// Keeps the old file for good as "<file>.bak", else the first of "<file>.bak.2", ... that names
// nothing, so that no file is replaced by it.
void KeepForGood(Target& target) {
  constexpr int kNames = 100;
  const fsys::Path& file = target.examined.file;
  for (int n = 1; n <= kNames; ++n) {
    fsys::Path name = file;
    name += n == 1 ? std::string(".bak") : fmt::format(".bak.{}", n);
    const fsys::Kept kept = fsys::KeepAs(file, name);
    if (kept == fsys::Kept::kNameTaken) continue;
    target.kept = name;
    target.copied = kept == fsys::Kept::kCopied;
    return;
  }
  throw fsys::SystemFailure{fmt::format("{}.bak to .bak.{} all exist already; remove old ones",
                                        fsys::Shown(file), kNames)};
}

// Removes every temporary and kept file still pending. Returns what could not be removed, each
// "; <name> could not be removed (<reason>)".
std::string RemovePending(std::vector<std::unique_ptr<Target>>& targets) {
  std::string left;
  for (const auto& target : targets) {
    for (fsys::Path* pending : {&target->temporary, &target->kept}) {
      std::string reason;
      if (!pending->empty() && !fsys::Remove(*pending, &reason)) {
        left += fmt::format("; {} could not be removed ({})", fsys::Shown(*pending), reason);
      }
      pending->clear();
    }
  }
  return left;
}

}  // namespace

fsys::Path fsys::FolderOf(const Path& file) {
  return file.has_parent_path() ? file.parent_path() : Path(".");
}

PendingFiles::PendingFiles() = default;

PendingFiles::~PendingFiles() { RemovePending(targets_); }

void PendingFiles::Add(const std::string& target, std::string bytes, const AddOptions& options) {
  auto pending = std::make_unique<Target>();
  pending->name = target;
  pending->options = options;
  try {
    pending->examined = fsys::Examine(target);
  } catch (const fsys::SystemFailure& failure) {
    throw FileNotWritten(CannotWrite(*pending, failure));
  }
  if (pending->examined.kind == fsys::Kind::kFolder) {
    throw FileNotWritten(fmt::format("cannot write {}: it is a folder", target));
  }
  if (pending->examined.read_only) {
    throw FileNotWritten(fmt::format("{} is read-only; nothing was written", target));
  }
  pending->bytes = std::move(bytes);
  targets_.push_back(std::move(pending));
}

void PendingFiles::Commit() {
  // The new files, whole and on disk, before any target is touched.
  for (const auto& target : targets_) {
    if (target->examined.kind == fsys::Kind::kDirect) continue;
    try {
      target->temporary = fsys::WriteBeside(target->examined, target->bytes);
    } catch (const fsys::SystemFailure& failure) {
      const std::string left = RemovePending(targets_);
      throw FileNotWritten(
          (failure.denied ? FolderRefused(*target, failure) : CannotWrite(*target, failure)) +
          left);
    }
  }
  for (const auto& target : targets_) {
    if (target->examined.kind != fsys::Kind::kDirect) continue;
    try {
      fsys::WriteDirectly(target->examined.file, target->bytes);
    } catch (const fsys::SystemFailure& failure) {
      const std::string left = RemovePending(targets_);
      throw FileNotWritten(CannotWrite(*target, failure) + left);
    }
  }
  // Each old file that a failure or a stop may have to bring back keeps a second name; the last
  // rename needs none, nothing that undoes coming after it.
  Target* last = nullptr;
  for (const auto& target : targets_) {
    if (!target->temporary.empty()) last = target.get();
  }
  for (const auto& target : targets_) {
    if (target->examined.kind != fsys::Kind::kRegular) continue;
    const bool for_good = target->options.keep_old;
    if (target.get() == last && !for_good) continue;
    try {
      if (for_good) {
        KeepForGood(*target);
      } else {
        target->kept = fsys::KeepBeside(target->examined.file);
      }
    } catch (const fsys::SystemFailure& failure) {
      const std::string left = RemovePending(targets_);
      throw FileNotWritten((for_good ? fmt::format("cannot keep the old {} beside it: {}; nothing "
                                                   "was written",
                                                   target->name, failure.reason)
                                     : CannotWrite(*target, failure)) +
                           left);
    }
  }
  for (const auto& target : targets_) {
    if (target->temporary.empty()) continue;
    // A stop after this rename removes a new target again and puts an old one back; one kept for
    // good stays, beside the new file. The last rename makes them all stand.
    const fsys::AfterRename after = target.get() == last ? fsys::AfterRename::kCommit
                                    : target->examined.kind == fsys::Kind::kMissing
                                        ? fsys::AfterRename::kRemoveTarget
                                    : target->options.keep_old ? fsys::AfterRename::kKeep
                                                               : fsys::AfterRename::kPutBack;
    try {
      fsys::Rename(target->temporary, target->examined.file, after, target->kept);
    } catch (const fsys::SystemFailure& failure) {
      const std::string lost = PutBack(targets_);
      const std::string left = RemovePending(targets_);
      throw FileNotWritten(CannotWrite(*target, failure) + lost + left);
    }
    target->temporary.clear();
    target->renamed = true;
  }
  for (const auto& target : targets_) {
    if (!target->options.keep_old || target->kept.empty()) continue;
    target->kept_for_good = fsys::Shown(target->kept);
    target->kept.clear();
  }
  // Every file is in place: what is left to do cannot bring back the old ones, so a failure from
  // here on says what stands.
  std::string unsure;
  for (const auto& target : targets_) {
    if (!target->renamed) continue;
    try {
      fsys::FlushFolder(fsys::FolderOf(target->examined.file));
    } catch (const fsys::SystemFailure& failure) {
      if (unsure.empty()) {
        unsure = fmt::format(
            "; the folder of {} could not be flushed to disk ({}), so a power cut "
            "may still undo the renames",
            target->name, failure.reason);
      }
    }
  }
  const std::string left = RemovePending(targets_);
  if (!unsure.empty() || !left.empty()) {
    std::string kept;
    for (const auto& target : targets_) {
      if (!target->kept_for_good.empty()) {
        kept += fmt::format("; the old {} is kept as {}", target->name, target->kept_for_good);
      }
    }
    throw FileNotWritten(
        fmt::format("every file is written and in place{}{}{}", kept, unsure, left));
  }
}

std::string PendingFiles::KeptAs(std::size_t index) const {
  return index < targets_.size() ? targets_[index]->kept_for_good : std::string();
}

bool PendingFiles::OtherNamesKeepOld(std::size_t index) const {
  return index < targets_.size() && !targets_[index]->kept_for_good.empty() &&
         targets_[index]->copied;
}

}  // namespace base
