// Library entry on Linux: the ELF constructor and destructor are the attach and detach notices.
#include "core/library_entry.h"

namespace {

// An exception unwinding out of a constructor during dlopen would take the whole server down;
// AttachNotice keeps it inside and hands the failure to the host.
__attribute__((constructor)) void OnAttach() { Quillomarvence::AttachNotice(); }

// Runs before the library's static objects are destroyed.
__attribute__((destructor)) void OnDetach() { Quillomarvence::DetachNotice(); }

}  // namespace
