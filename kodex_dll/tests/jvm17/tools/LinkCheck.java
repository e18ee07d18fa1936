import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.io.StringReader;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.Collections;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * Loads, then links, classes without running their static initialisers.
 * Arguments: "load" or "link", then class directories D0 D1 ... Each line of standard input is
 * "INDEX NAME": NAME is taken from a loader that searches D<INDEX> first and then the other directories,
 * so a class that several directories hold is checked in each of them.
 * Class.forName(name, false, loader) only loads the class (and checks its format); getDeclaredMethods()
 * makes HotSpot link it, and linking is where the verifier runs. Prints "ok INDEX NAME" when the steps
 * asked for pass, "bad INDEX NAME: why" for a verification or format error when linking, "loadbad ..."
 * for one when loading, and "skip INDEX NAME: why" for other linkage problems (a missing dependency).
 * Mode "linkjars" takes the directories as jars and checks every class entry of each (those outside
 * META-INF/ and not named like module-info or package-info) in place of standard input.
 */
public class LinkCheck {
    public static void main(String[] args) throws Exception {
        boolean linkToo = !args[0].equals("load");
        URL[] dirs = new URL[args.length - 1];
        for (int i = 1; i < args.length; i++) dirs[i - 1] = new File(args[i]).toURI().toURL();
        ClassLoader[] loaders = new ClassLoader[dirs.length];
        BufferedReader in;
        if (args[0].equals("linkjars")) {
            StringBuilder names = new StringBuilder();
            for (int i = 1; i < args.length; i++) {
                try (JarFile jar = new JarFile(args[i])) {
                    for (JarEntry e : Collections.list(jar.entries())) {
                        String n = e.getName();
                        if (!n.endsWith(".class") || n.startsWith("META-INF/") || n.contains("-")) continue;
                        names.append(i - 1).append(' ').append(n, 0, n.length() - 6).append('\n');
                    }
                }
            }
            in = new BufferedReader(new StringReader(names.toString().replace('/', '.')));
        } else {
            in = new BufferedReader(new InputStreamReader(System.in, "UTF-8"));
        }
        String line;
        while ((line = in.readLine()) != null) {
            int space = line.indexOf(' ');
            if (space < 0) continue;
            int index = Integer.parseInt(line.substring(0, space));
            String name = line.substring(space + 1);
            if (loaders[index] == null) {
                URL[] order = new URL[dirs.length];
                order[0] = dirs[index];
                for (int i = 0, k = 1; i < dirs.length; i++) if (i != index) order[k++] = dirs[i];
                loaders[index] = new URLClassLoader(order, LinkCheck.class.getClassLoader());
            }
            System.out.println(check(loaders[index], name, linkToo) + " " + line + result);
        }
    }

    private static String result = "";

    private static String check(ClassLoader loader, String name, boolean linkToo) {
        result = "";
        Class<?> c;
        try {
            c = Class.forName(name, false, loader);
        } catch (VerifyError | ClassFormatError e) {
            result = ": " + e;
            return "loadbad";
        } catch (LinkageError | ClassNotFoundException | SecurityException e) {
            result = ": " + e;
            return "skip";
        }
        if (!linkToo) return "ok";
        try {
            c.getDeclaredMethods();
        } catch (VerifyError | ClassFormatError e) {
            result = ": " + e;
            return "bad";
        } catch (LinkageError | SecurityException e) {
            result = ": " + e;
            return "skip";
        }
        return "ok";
    }
}
