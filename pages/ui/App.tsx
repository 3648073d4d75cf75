/** The controller page. Its screens grow from here. */
export function App() {
  return (
    <div className="flex h-full flex-col bg-neutral-950 text-white">
      <header className="border-b border-neutral-800 px-6 py-4">
        <h1 className="text-2xl font-bold tracking-wide">SCORINDA • High Scores Made Easy!</h1>
      </header>
    </div>
  );
}
