import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/** The bridge-over-stdio test host: $SCORINDA_BRIDGE_HOST, else the build tree's. */
export function bridgeHostPath(): string {
  return process.env.SCORINDA_BRIDGE_HOST || join(REPO, "build", "scorinda-bridge-host");
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

/**
 * One real SQL bridge in a child process, behind the program's own command router, spoken to as
 * JSON lines: {"id", "cmd", "args", "label"} in, {"id", "ok"} or {"id", "err"} out, in any order.
 * Each host gets its own temporary HOME and XDG_CONFIG_HOME.
 */
export class BridgeHost {
  readonly home: string;
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private exited: Promise<void>;
  private stderr = "";

  private constructor(env: Record<string, string>) {
    const path = bridgeHostPath();
    if (!existsSync(path)) {
      throw new Error(
        `The SQL bridge test host is missing at ${path}. Build it first ` +
          "(cmake --build build --target scorinda-bridge-host) or point SCORINDA_BRIDGE_HOST at it.",
      );
    }
    this.home = mkdtempSync(join(tmpdir(), "scorinda-pages-"));
    this.child = spawn(path, [], {
      env: { PATH: process.env.PATH ?? "", HOME: this.home, XDG_CONFIG_HOME: join(this.home, "config"), ...env },
      stdio: ["pipe", "pipe", "pipe"],
    });
    this.child.stderr.on("data", (chunk: Buffer) => (this.stderr += chunk.toString()));
    createInterface({ input: this.child.stdout }).on("line", (line) => this.answer(line));
    this.exited = new Promise((done) => {
      this.child.on("close", (code, signal) => {
        const why = new Error(`bridge test host ended (code ${code}, signal ${signal}): ${this.stderr.trim()}`);
        for (const waiting of this.pending.values()) waiting.reject(why);
        this.pending.clear();
        done();
      });
    });
    this.child.on("error", () => {}); // reported through "close"
  }

  /** Starts a host; `env` adds to or overrides its HOME/XDG_CONFIG_HOME. */
  static start(env: Record<string, string> = {}): BridgeHost {
    return new BridgeHost(env);
  }

  /**
   * Sends one command as the window `label` would (the host checks its grants as the program
   * does); resolves with its value or rejects with the host's text.
   */
  invoke(cmd: string, args: Record<string, unknown>, label = "main"): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdin.write(JSON.stringify({ id, cmd, args, label }) + "\n");
    });
  }

  /** Plain SQL straight to the bridge, for arranging a test (not through the page code). */
  sql(query: string, values: unknown[] = []): Promise<unknown> {
    return this.invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query, values });
  }

  async stop(): Promise<void> {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
    await this.exited;
    clearTimeout(timer);
    rmSync(this.home, { recursive: true, force: true });
  }

  private answer(line: string) {
    if (!line.trim()) return;
    const reply = JSON.parse(line) as { id: number; ok?: unknown; err?: unknown };
    const waiting = this.pending.get(reply.id);
    if (!waiting) return;
    this.pending.delete(reply.id);
    if ("err" in reply) waiting.reject(reply.err);
    else waiting.resolve(reply.ok);
  }
}
