import java.io.BufferedReader;
import java.io.InputStreamReader;

/**
 * Links every class named on standard input (one binary name per line) without initialising it:
 * asking for the declared methods makes the VM link, and so verify, the class. Prints "ok NAME",
 * "bad NAME: why" for verification and format errors, "skip NAME: why" for other linkage problems.
 */
public class Linker {
    public static void main(String[] args) throws Exception {
        ClassLoader loader = Linker.class.getClassLoader();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, "UTF-8"));
        String name;
        while ((name = in.readLine()) != null) {
            if (name.isEmpty()) continue;
            try {
                Class.forName(name, false, loader).getDeclaredMethods();
                System.out.println("ok " + name);
            } catch (VerifyError | ClassFormatError e) {
                System.out.println("bad " + name + ": " + e);
            } catch (LinkageError | ClassNotFoundException | SecurityException e) {
                System.out.println("skip " + name + ": " + e);
            }
        }
    }
}
