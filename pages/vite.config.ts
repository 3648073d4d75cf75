import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";
import { reactOnPreact } from "./preact.config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// What both pages share goes into one module named "window": the component
// runtime, the page-side shell interface and the shared style sheet.
const SHARED = /[\\/]node_modules[\\/](react|react-dom|scheduler|preact)[\\/]|[\\/]pages[\\/](shell[\\/]|styles\.css)/;

const LATER_SCREENS =
  /[\\/]pages[\\/]ui[\\/](views[\\/](PlayerView|RosterView|GameScores)|lists[\\/](PlayersList|RostersList|summary|Avatar)|widgets[\\/](PlayerPicker|playerMatch|PickerList))\.tsx?$|[\\/]node_modules[\\/]downshift[\\/]/;

// Menus, dialogs and what they are built on (positioning, focus trapping, scroll locking): none
// is needed to draw the first screen, all come with the later screens' code, as one file.
const OVERLAYS =
  /[\\/]node_modules[\\/](@radix-ui[\\/]react-(menu|menubar|dialog|popper|collection|roving-focus|dismissable-layer|focus-scope|focus-guards|portal|presence|arrow|use-size|context|id|direction|use-[a-z-]+)|@radix-ui[\\/]utils[\\/]dist[\\/](aria-hidden|dom|can-use-dom)|@floating-ui[\\/]|react-remove-scroll|react-style-singleton|aria-hidden|use-sidecar|use-callback-ref|get-nonce|detect-node-es|tslib)|[\\/]pages[\\/]ui[\\/](main[\\/]OptionsMenu|widgets[\\/](DamagedDialog|CornerClose))\.tsx$/;

export default defineConfig({
  root: here("."),
  base: "/",
  publicDir: "public",
  plugins: [react(), tailwindcss()],
  resolve: { alias: reactOnPreact },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The pages are served from inside the program, never fetched: keep every
    // asset a file of its own so the page table names them all.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // Two compress passes of terser take ~7 KB more off the compressed page table than the
    // bundler's own minifier; the table's size is budgeted.
    minify: "terser",
    terserOptions: { compress: { passes: 2 }, format: { comments: false } },
    rolldownOptions: {
      input: { main: here("index.html"), display: here("display.html"), viewer: here("viewer.html"), board: here("board.html") },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [
            { name: "window", test: SHARED },
            // The small screens opened from the lists, and the player picker they share, as one
            // chunk fetched when the first of them opens: many tiny files each compress on their own.
            { name: "screens", test: LATER_SCREENS, includeDependenciesRecursively: false },
            { name: "overlays", test: OVERLAYS, includeDependenciesRecursively: false },
          ],
        },
      },
    },
  },
});
