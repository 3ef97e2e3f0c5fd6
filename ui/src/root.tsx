// The application root. Start-up screens and the shell mount here.
export function Root() {
  return (
    <main className="flex h-full items-center justify-center">
      <img src="/brand/wordmark.svg" width={220} height={56} alt="Pelkan" />
    </main>
  );
}
