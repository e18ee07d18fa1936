import com.vdx.zorvak.coverage.Merge;
import java.util.Arrays;

/** Merges the inputs given after the output path ("-" for none) and prints the result or why it failed. */
public class MergeDriver {
    public static void main(String[] args) {
        System.loadLibrary("zvnative");
        String output = args[0].equals("-") ? null : args[0];
        String[] inputs = Arrays.copyOfRange(args, 1, args.length);
        String written = Merge.mergeSnapshots(inputs, output);
        System.out.println(written != null ? "merged " + written : "failed " + Merge.WhyFailed());
        System.out.println("nothing " + Merge.mergeSnapshots(null, output) + " " + Merge.WhyFailed());
    }
}
