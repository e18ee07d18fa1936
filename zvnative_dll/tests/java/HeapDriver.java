import com.vdx.zorvak.FileReader;
import com.vdx.zorvak.profiler.heapmodel.HMHeapDump;

/** Runs FileReader and HMHeapDump commands from its arguments and prints what each answers, one line each. */
public class HeapDriver {
    public static void main(String[] args) {
        System.loadLibrary("zvnative");
        FileReader reader = new FileReader();
        HMHeapDump dump = new HMHeapDump();
        for (int i = 0; i < args.length; ++i) {
            switch (args[i]) {
                case "open":
                    reader.fileid = reader.OpenFile(args[++i], 0);
                    System.out.println("open " + (reader.fileid != 0));
                    break;
                case "address":
                    dump.object_data = reader.addressOfObject();
                    dump.info_data = reader.addressOfInformation();
                    dump.instance_seq_data = reader.addressOfInstanceSeq();
                    dump.reference_seq_data = reader.addressOfReferenceSeq();
                    dump.referrer_seq_data = reader.addressOfReferrerSeq();
                    dump.stack_trace_data = reader.addressOfStackTrace();
                    dump.frame_seq_data = reader.addressOfFrameSeq();
                    dump.frame_data = reader.addressOfFrame();
                    dump.field_data = reader.addressOfFieldTable();
                    dump.field_symbol_data = reader.addressOfFieldSymbol();
                    dump.heap_checkpoint_data = reader.addressOfHeapCheckPoint();
                    dump.nbr_elements_object_table = reader.nbrElementsInObjectTable();
                    System.out.println("address " + (dump.object_data != 0) + " " + dump.nbr_elements_object_table);
                    break;
                case "count":
                    dump.nbr_elements_object_table = Integer.parseInt(args[++i]);
                    break;
                case "reset":
                    System.out.println("reset " + dump.resetFileInfo());
                    break;
                case "record": {
                    int e = Integer.parseInt(args[++i]);
                    System.out.println("record " + e + " " + ints(dump.getObjectRecord(e)));
                    break;
                }
                case "trace": {
                    int e = Integer.parseInt(args[++i]);
                    System.out.println("trace " + e + " " + ints(dump.getStackTrace(e)));
                    break;
                }
                case "frame": {
                    int e = Integer.parseInt(args[++i]);
                    System.out.println("frame " + e + " " + ints(dump.getFrame(e)));
                    break;
                }
                case "id": {
                    String kind = args[++i];
                    int start = Integer.parseInt(args[++i]), position = Integer.parseInt(args[++i]);
                    int id = kind.equals("frame") ? dump.getFrameId(start, position)
                            : kind.equals("referrer") ? dump.getReferrerId(start, position)
                            : kind.equals("reference") ? dump.getReferenceId(start, position)
                            : dump.getInstanceId(start, position);
                    System.out.println("id " + kind + " " + start + " " + position + " " + id);
                    break;
                }
                case "max":
                    System.out.println("max " + dump.getMaxReferrers() + " " + dump.getMaxObjectSize());
                    break;
                case "index":
                    System.out.println("index " + ints(dump.getHeapSnapshotIndex()));
                    break;
                case "checkpoints":
                    System.out.println("checkinfo " + ints(dump.getCheckPointInfo()));
                    System.out.println("checkmem " + pairs(dump.getCheckPointArrayMem()));
                    System.out.println("checkcount " + pairs(dump.getCheckPointCount()));
                    break;
                case "fields": {
                    int c = Integer.parseInt(args[++i]);
                    System.out.println("statics " + c + " " + texts(dump.getStaticFieldInfo(c)));
                    System.out.println("directs " + c + " " + texts(dump.getDirectObjectFieldInfo(c)));
                    System.out.println("all " + c + " " + texts(dump.getObjectFieldInfo(c)));
                    break;
                }
                case "dominators":
                    System.out.println("dominators " + ints(dump.getDominatorTree()));
                    break;
                case "paths": {
                    int o = Integer.parseInt(args[++i]);
                    System.out.println("paths " + o + " " + ints(dump.getNodesObject2Roots(o)));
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

    static String ints(int[] values) {
        if (values == null) return "null";
        StringBuilder text = new StringBuilder();
        for (int v : values) text.append(text.length() == 0 ? "" : ",").append(v);
        return text.toString();
    }

    static String pairs(Object[] halves) {
        return halves == null ? "null" : ints((int[]) halves[0]) + "|" + ints((int[]) halves[1]);
    }

    static String texts(Object[] halves) {
        if (halves == null) return "null";
        return String.join(",", (String[]) halves[0]) + "|" + String.join(",", (String[]) halves[1]);
    }
}
