import com.vdx.zorvak.FileReader;
import com.vdx.zorvak.profiler.ZVCCTModel;
import com.vdx.zorvak.profiler.ZVCCTNode;
import com.vdx.zorvak.profiler.ZVMethodData;

/** Runs FileReader and ZVCCTModel commands from its arguments and prints what each answers, one line each. */
public class CctDriver {
    public static void main(String[] args) {
        System.loadLibrary("zvnative");
        FileReader reader = new FileReader();
        ZVCCTModel model = new ZVCCTModel();
        for (int i = 0; i < args.length; ++i) {
            switch (args[i]) {
                case "open":
                    reader.fileid = reader.OpenFile(args[++i], 0);
                    System.out.println("open " + (reader.fileid != 0));
                    break;
                case "address":
                    model.cct_data = reader.addressOfCCT();
                    System.out.println("address " + (model.cct_data != 0));
                    break;
                case "same":
                    System.out.println("same " + (reader.addressOfCCT() == model.cct_data));
                    break;
                case "valid":
                    System.out.println("valid " + model.isValidCCT());
                    break;
                case "header":
                    System.out.println("header " + model.numNodes() + " " + model.getRealRoot() + " " + model.isDirty());
                    break;
                case "nodes":
                    printNodes(model);
                    break;
                case "exclude":
                    model.excludeByFocus(Integer.parseInt(args[++i]), Integer.parseInt(args[++i]));
                    break;
                case "include":
                    model.includeByFocus(Integer.parseInt(args[++i]));
                    break;
                case "deeper":
                    model.incrementFocusDepth();
                    break;
                case "shallower":
                    model.decrementFocusDepth();
                    break;
                case "counters":
                    model.decrementCounters();
                    break;
                case "calc":
                    model.calcData(Integer.parseInt(args[++i]));
                    break;
                case "dirty":
                    model.dirty();
                    break;
                case "clean":
                    model.clean();
                    break;
                case "clear":
                    model.clearFocus();
                    break;
                case "read": {
                    int type = Integer.parseInt(args[++i]);
                    byte[] bytes = reader.ReadFile(type);
                    System.out.println("read " + type + " " + (bytes == null ? "null " + reader.WhyFailed() : hex(bytes)));
                    break;
                }
                case "close":
                    System.out.println("close " + reader.CloseFile());
                    break;
                default:
                    throw new IllegalArgumentException(args[i]);
            }
        }
    }

    static void printNodes(ZVCCTModel model) {
        ZVCCTNode node = new ZVCCTNode();
        ZVMethodData data = new ZVMethodData();
        for (int i = 1; i <= model.numNodes(); ++i) {
            model.getCCTNode(node, data, i);
            System.out.println("node " + i + " method=" + node.method_id + " first=" + node.first_child_or_recursive_parent
                    + " recursive=" + node.is_recursive + " included=" + node.is_included + " self=" + data.self_time
                    + " hier=" + data.hier_time + " selfMemory=" + data.self_memory + " hierMemory=" + data.hier_memory
                    + " calls=" + data.num_calls + " parent=" + model.getParent(i) + " sibling=" + model.getNextSibling(i)
                    + " child=" + model.getFirstChild(i) + " owner=" + model.getRecursiveOwner(i)
                    + " isIncluded=" + model.isIncluded(i) + " isRecursive=" + model.isRecursive(i)
                    + " selfTime=" + model.getSelfTime(i) + " hierTime=" + model.getHierTime(i)
                    + " selfMem=" + model.getSelfMemory(i) + " hierMem=" + model.getHierMemory(i)
                    + " numCalls=" + model.getNumCalls(i) + " methodId=" + model.getMethodID(i));
        }
    }

    static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder(bytes.length + ":");
        for (byte b : bytes) text.append(String.format("%02x", b & 0xFF));
        return text.toString();
    }
}
