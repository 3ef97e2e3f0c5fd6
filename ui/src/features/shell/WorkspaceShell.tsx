// The frame of the main window once the workspace is loaded.
export function WorkspaceShell() {
  return (
    <div className="flex h-full w-full flex-col bg-white text-slate-900 dark:bg-[#0b0f17] dark:text-slate-200">
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-[280px] shrink-0 border-r border-slate-200 dark:border-slate-800">
          <nav aria-label="Modes" className="w-10 shrink-0 border-r border-slate-200 dark:border-slate-800" />
          <div className="min-w-0 flex-1" />
        </aside>
        <div className="flex min-w-0 flex-1 flex-col">
          <header className="h-10 shrink-0 border-b border-slate-200 dark:border-slate-800" />
          <main className="min-h-0 flex-1" />
        </div>
      </div>
      <footer className="h-7 shrink-0 border-t border-slate-200 text-xs dark:border-slate-800" />
    </div>
  );
}
