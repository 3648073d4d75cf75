// What a stored colour may be before it goes into a style: a colour and nothing else. A value
// written by another program or by hand (`url(...)`, `var(--x)`, `red; background: ...`) must
// never reach CSS, so the grammar is ours, not the browser's: hexadecimal, rgb()/hsl() of plain
// numbers, or a CSS colour name.

const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const NUMBER = String.raw`[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?`;
const PART = String.raw`${NUMBER}(?:%|deg|rad|grad|turn)?`;
// Commas between all parts, or spaces with an optional "/ alpha".
const FUNCTION = new RegExp(
  String.raw`^(?:rgba?|hsla?)\(\s*${PART}\s*(?:(?:,\s*${PART}\s*){2}(?:,\s*${PART}\s*)?|(?:\s${PART}\s*){2}(?:/\s*${PART}\s*)?)\)$`,
  "i",
);

const NAMES = new Set(
  (
    "aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown burlywood " +
    "cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod darkgray " +
    "darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen " +
    "darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue " +
    "firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey honeydew " +
    "hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan " +
    "lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray " +
    "lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine mediumblue " +
    "mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred " +
    "midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered orchid " +
    "palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple " +
    "rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue " +
    "slateblue slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white " +
    "whitesmoke yellow yellowgreen transparent"
  ).split(" "),
);

/** Whether a text is a colour a style may hold as it is. */
export function isColorText(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const text = value.trim();
  return text.length <= 64 && (HEX.test(text) || NAMES.has(text.toLowerCase()) || FUNCTION.test(text));
}

/** A stored colour for a style: the text when it is a colour, else undefined (not set). */
export function colorOrUnset(value: unknown): string | undefined {
  return isColorText(value) ? value.trim() : undefined;
}
