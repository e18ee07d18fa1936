/** A small object type for allocation, receiver and field reports. */
final class Blob implements Runnable, Comparable<Blob> {
    static int created;
    static final String KIND = "blob";
    int size;
    Blob next;

    Blob(int size) {
        this.size = size;
        created++;
    }

    void touch() {
        size++;
    }

    @Override
    public void run() {
        touch();
    }

    @Override
    public int compareTo(Blob other) {
        return Integer.compare(size, other.size);
    }
}
