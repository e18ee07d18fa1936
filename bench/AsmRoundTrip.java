import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;

import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassWriter;

/**
 * The peer side of the kodex roundtrip benchmark: every .class file under a directory is read from
 * disk, passed through ClassReader into a ClassWriter, compared with the input, and the output passed
 * through once more, the same work kodex roundtrip does. Prints one line per pass with classes per second.
 */
public final class AsmRoundTrip {
    public static void main(String[] args) throws IOException {
        Path root = Path.of(args[0]);
        int passes = args.length > 1 ? Integer.parseInt(args[1]) : 5;
        List<Path> files = new ArrayList<>();
        try (Stream<Path> s = Files.walk(root)) {
            s.filter(p -> p.toString().endsWith(".class")).sorted().forEach(files::add);
        }
        double best = 0;
        for (int pass = 1; pass <= passes; ++pass) {
            long start = System.nanoTime();
            int identical = 0, differ = 0;
            for (Path p : files) {
                byte[] in = Files.readAllBytes(p);
                byte[] first = roundTrip(in);
                byte[] second = roundTrip(first);
                if (Arrays.equals(first, in)) identical++;
                if (!Arrays.equals(first, second)) differ++;
            }
            double seconds = (System.nanoTime() - start) / 1e9;
            double rate = files.size() / seconds;
            best = Math.max(best, rate);
            System.out.printf("asm pass %d: classes %d identical %d unstable %d in %.3f s: %.0f classes/s%n",
                              pass, files.size(), identical, differ, seconds, rate);
        }
        System.out.printf("asm best: %.0f classes/s%n", best);
    }

    private static byte[] roundTrip(byte[] bytes) {
        ClassReader reader = new ClassReader(bytes);
        ClassWriter writer = new ClassWriter(0);
        reader.accept(writer, 0);
        return writer.toByteArray();
    }
}
