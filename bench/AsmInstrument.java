import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.objectweb.asm.ClassReader;
import org.objectweb.asm.ClassVisitor;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.Label;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;

/**
 * The peer side of the instrumentation benchmark: every .class file under a directory is read, given
 * a static call with the method's name at entry, before every return and (with the line number) at
 * every line start, written with COMPUTE_MAXS, and stored under the output directory: the same work
 * kodex instrument does. Prints one line per pass with classes per second.
 */
public final class AsmInstrument {
    static final String RECORDER = "rec/Recorder";

    public static void main(String[] args) throws IOException {
        Path root = Path.of(args[0]);
        Path out = Path.of(args[1]);
        int passes = args.length > 2 ? Integer.parseInt(args[2]) : 5;
        List<Path> files = new ArrayList<>();
        try (Stream<Path> s = Files.walk(root)) {
            s.filter(p -> p.toString().endsWith(".class")).sorted().forEach(files::add);
        }
        double best = 0;
        for (int pass = 1; pass <= passes; ++pass) {
            long start = System.nanoTime();
            for (Path p : files) {
                byte[] result = instrument(Files.readAllBytes(p));
                Path target = out.resolve(root.relativize(p));
                Files.createDirectories(target.getParent());
                Files.write(target, result);
            }
            double seconds = (System.nanoTime() - start) / 1e9;
            double rate = files.size() / seconds;
            best = Math.max(best, rate);
            System.out.printf("asm pass %d: classes %d in %.3f s: %.0f classes/s%n", pass, files.size(), seconds, rate);
        }
        System.out.printf("asm best: %.0f classes/s%n", best);
    }

    static byte[] instrument(byte[] bytes) {
        ClassReader reader = new ClassReader(bytes);
        ClassWriter writer = new ClassWriter(reader, ClassWriter.COMPUTE_MAXS);
        reader.accept(new ClassVisitor(Opcodes.ASM9, writer) {
            String owner;

            @Override
            public void visit(int version, int access, String name, String sig, String sup, String[] ifs) {
                owner = name;
                super.visit(version, access, name, sig, sup, ifs);
            }

            @Override
            public MethodVisitor visitMethod(int access, String name, String desc, String sig, String[] ex) {
                final String id = owner + "." + name + desc;
                return new MethodVisitor(Opcodes.ASM9, super.visitMethod(access, name, desc, sig, ex)) {
                    @Override
                    public void visitCode() {
                        super.visitCode();
                        call("enter", id);
                    }

                    @Override
                    public void visitLineNumber(int line, Label start) {
                        super.visitLineNumber(line, start);
                        super.visitLdcInsn(line);
                        super.visitMethodInsn(Opcodes.INVOKESTATIC, RECORDER, "line", "(I)V", false);
                    }

                    @Override
                    public void visitInsn(int opcode) {
                        if (opcode >= Opcodes.IRETURN && opcode <= Opcodes.RETURN) call("exit", id);
                        super.visitInsn(opcode);
                    }

                    private void call(String what, String text) {
                        super.visitLdcInsn(text);
                        super.visitMethodInsn(Opcodes.INVOKESTATIC, RECORDER, what, "(Ljava/lang/String;)V", false);
                    }
                };
            }
        }, 0);
        return writer.toByteArray();
    }
}
