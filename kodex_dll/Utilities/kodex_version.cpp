// Placeholder translation unit so the library links while its units are being written.
namespace kodex {
int libraryVersion() { return 1; }
}  // namespace kodex
