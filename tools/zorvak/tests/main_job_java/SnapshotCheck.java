import com.vdx.zorvak.FileReader;
import com.vdx.zorvak.profiler.ZVCCTModel;

/**
 * Opens snapshots as the viewer does, through libzvnative: a profile's call tree is checked with
 * isValidCCT, a coverage snapshot's three record streams are read. Prints one line per file; exits 1
 * when any check fails. Arguments: the path of libzvnative.so, then files.
 */
public final class SnapshotCheck {
    public static void main(String[] args) {
        System.load(args[0]);
        boolean ok = true;
        for (int i = 1; i < args.length; i++) {
            String path = args[i];
            FileReader reader = new FileReader();
            reader.fileid = reader.OpenFile(path, 0);
            if (reader.fileid == 0) {
                System.out.println(path + ": not opened: " + reader.WhyFailed());
                ok = false;
                continue;
            }
            if (path.endsWith(".zvp")) {
                ZVCCTModel model = new ZVCCTModel();
                model.cct_data = reader.addressOfCCT();
                boolean valid = model.cct_data != 0 && model.isValidCCT();
                System.out.println(path + ": " + (valid ? "valid" : "invalid") + " call tree of " + model.numNodes() + " nodes, root " + model.getRealRoot());
                ok &= valid;
            } else {
                byte[] symbols = reader.ReadFile(1), counts = reader.ReadFile(15), lines = reader.ReadFile(2);
                boolean read = symbols != null && counts != null && lines != null && symbols.length > 0;
                System.out.println(path + ": " + (read ? "read" : "unread") + " coverage of " + (symbols == null ? 0 : symbols.length) + " symbol bytes");
                ok &= read;
            }
            reader.CloseFile();
        }
        System.exit(ok ? 0 : 1);
    }
}
