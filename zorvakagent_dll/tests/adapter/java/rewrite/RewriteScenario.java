// The program of the rewritten-class test: plain bytecode (no invokedynamic), so that its class can be
// downgraded to a version without stack maps and rewritten by libkodex.
public class RewriteScenario {
    static int down(int n) {
        if (n == 0) return 0; // base line
        return 1 + down(n - 1); // recursive line
    }

    public static void main(String[] args) {
        int total = 0;
        for (int round = 0; round < 3; round++) {
            total += down(10); // round line
        }
        System.out.println(new StringBuilder().append("total ").append(total).toString());
    }
}
