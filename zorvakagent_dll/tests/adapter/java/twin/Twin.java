// Loaded twice, by two class loaders, so the agent sees two classes of one name.
public class Twin {
    public int value() {
        return 7;
    }
}
