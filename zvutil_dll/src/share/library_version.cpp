// Placeholder translation unit so the library links while its units are being written.
namespace zvutil {
int libraryVersion() { return 1; }
}  // namespace zvutil
