// Placeholder translation unit so the library links while its units are being written.
namespace zorvak {
int agentVersion() { return 1; }
}  // namespace zorvak
