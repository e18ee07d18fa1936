import com.vdx.zorvak.FileReader;

/** Runs FileReader commands from its arguments and prints what each answers, one line each. */
public class ReaderDriver {
    public static void main(String[] args) {
        System.loadLibrary("zvnative");
        FileReader reader = new FileReader();
        for (int i = 0; i < args.length; ++i) {
            switch (args[i]) {
                case "open":
                    reader.fileid = reader.OpenFile(args[++i], Integer.parseInt(args[++i]));
                    System.out.println("open " + (reader.fileid != 0) + (reader.fileid == 0 ? " " + reader.WhyFailed() : ""));
                    break;
                case "create": {
                    String path = args[++i];
                    byte[] data = args[++i].equals("null") ? null : bytes(args[i]);
                    int size = Integer.parseInt(args[++i]);
                    int id = reader.CreateFile(path, data, size);
                    System.out.println("create " + (id != 0) + (id == 0 ? " " + reader.WhyFailed() : ""));
                    break;
                }
                case "read": {
                    int type = Integer.parseInt(args[++i]);
                    byte[] bytes = reader.ReadFile(type);
                    System.out.println("read " + type + " " + (bytes == null ? "null " + reader.WhyFailed() : hex(bytes)));
                    break;
                }
                case "viewer": {
                    String what = args[++i];
                    byte[] data = what.equals("null") ? null : what.startsWith("repeat") ? repeat(Integer.parseInt(args[++i])) : bytes(what);
                    System.out.println("viewer " + reader.writeViewerInfo0(data));
                    break;
                }
                case "count":
                    System.out.println("count " + reader.nbrElementsInObjectTable());
                    break;
                case "keep": {
                    String path = args[++i];
                    System.out.println("keep " + reader.CloseFileAndKeep(path.equals("null") ? null : path));
                    break;
                }
                case "close":
                    System.out.println("close " + reader.CloseFile());
                    break;
                case "verbose":
                    reader.SetVerbose(true);
                    break;
                default:
                    throw new IllegalArgumentException(args[i]);
            }
        }
    }

    // "-" is the empty array; otherwise hexadecimal digits.
    static byte[] bytes(String hex) {
        if (hex.equals("-")) return new byte[0];
        byte[] out = new byte[hex.length() / 2];
        for (int i = 0; i < out.length; ++i) out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return out;
    }

    static byte[] repeat(int n) {
        byte[] out = new byte[n];
        for (int i = 0; i < n; ++i) out[i] = (byte) (i * 7);
        return out;
    }

    static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder(bytes.length + ":");
        for (byte b : bytes) text.append(String.format("%02x", b & 0xFF));
        return text.toString();
    }
}
