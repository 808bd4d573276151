// The shared library's own translation unit: the exports live in the core
// archive, which is linked whole into the shared library.
namespace cqcut {
void LibraryEntryAnchor() {}
}  // namespace cqcut
