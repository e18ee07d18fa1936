package fix;

/** Switches on strings and enums, old and new style, and string concatenation of every kind of value. */
public final class Texts {
    enum Day { MON, TUE, WED, THU, FRI, SAT, SUN }

    private Texts() {}

    static int classic(String word) {
        switch (word) {
            case "alpha": return 1;
            case "beta": return 2;
            case "Aa":  // same hash as "BB"
            case "BB": return 3;
            default: return word.length();
        }
    }

    static String day(Day d) {
        switch (d) {
            case SAT:
            case SUN:
                return "weekend";
            case FRI:
                return "almost";
            default:
                return "work";
        }
    }

    static int hours(Day d) {
        return switch (d) {
            case MON, TUE, WED, THU -> 8;
            case FRI -> { int h = 4; h += 2; yield h; }
            case SAT, SUN -> 0;
        };
    }

    static String run() {
        StringBuilder out = new StringBuilder();
        for (String w : new String[] {"alpha", "beta", "Aa", "BB", "gamma", ""}) out.append(classic(w)).append(',');
        int total = 0;
        for (Day d : Day.values()) {
            out.append(d).append(':').append(day(d)).append(' ');
            total += hours(d);
        }
        long big = 1L << 40;
        char c = 'x';
        double half = 0.5;
        Object nothing = null;
        out.append("total=" + total + " big=" + big + " c=" + c + " half=" + half + " null=" + nothing + " b=" + (total > 3));
        return out.toString();
    }
}
