package sample;

import java.util.Map;
import java.util.TreeMap;

/** Text work: a lambda, a map and a switch on strings, with cases a normal run never reaches. */
final class Words {
    private static final String[] STOP_WORDS;

    static {
        STOP_WORDS = new String[] {"the", "and", "a"};
    }

    private Words() {}

    static String summarize(String text) {
        Map<String, Integer> counts = new TreeMap<>();
        for (String word : text.split(" ")) {
            if (isStopWord(word)) continue;
            counts.merge(word, 1, Integer::sum);
        }
        StringBuilder out = new StringBuilder();
        counts.forEach((word, count) -> out.append(word).append('=').append(count).append(' '));
        return out.toString().trim() + " (" + kind(counts.size()) + ")";
    }

    private static boolean isStopWord(String word) {
        for (String stop : STOP_WORDS) {
            if (stop.equals(word)) return true;
        }
        return false;
    }

    private static String kind(int distinct) {
        String size = distinct > 5 ? "many" : "few";
        switch (size) {
            case "many":
                return "many words";
            case "few":
                return "few words";  // not in the main job's text
            default:
                return "no words";  // cannot happen
        }
    }
}
