package corpus;

/** An enum: synthetic members, a static initialiser and an array field. */
public enum Colour {
    RED(0xff0000), GREEN(0x00ff00), BLUE(0x0000ff);

    private final int rgb;

    Colour(int rgb) {
        this.rgb = rgb;
    }

    public int rgb() {
        return rgb;
    }

    public static Colour brightest() {
        Colour best = RED;
        for (Colour c : values()) {
            if (c.rgb > best.rgb) {
                best = c;
            }
        }
        return best;
    }
}
