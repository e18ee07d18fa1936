package rw.island;

// Loaded by a class loader whose parent is the boot loader: once rewritten it can reach the holder
// class only because the agent puts that on the boot class path.
public class Island {
    public static int triple(int v) {
        return v * 3; // island line
    }
}
