// curl's own options: which take a value, and what the parser does with each.
// Knowing every option that takes a value keeps that value from being taken
// for the URL.

export type OptionKind =
  // Taken into the request.
  | "method"
  | "header"
  | "data"
  | "data-raw"
  | "data-urlencode"
  | "json"
  | "user"
  | "url"
  | "user-agent"
  | "referer"
  | "cookie"
  | "get"
  | "head"
  | "bearer"
  | "range"
  | "url-query"
  | "basic"
  // The end of the first request.
  | "next"
  // Changes what curl sends but is not imported: reported.
  | "unsupported"
  // Only concerns how curl runs or connects, yet worth telling: reported.
  | "reported"
  // Only concerns how curl runs: dropped quietly.
  | "silent";

export interface CurlOption {
  long: string;
  short?: string;
  value: boolean;
  kind: OptionKind;
  /** The method curl uses for it when no other is given. */
  method?: string;
}

// [long name, short letter or "", takes a value, kind]
const TABLE: [string, string, boolean, OptionKind][] = [
  // Imported.
  ["request", "X", true, "method"],
  ["header", "H", true, "header"],
  ["data", "d", true, "data"],
  ["data-ascii", "", true, "data"],
  ["data-binary", "", true, "data"],
  ["data-raw", "", true, "data-raw"],
  ["data-urlencode", "", true, "data-urlencode"],
  ["json", "", true, "json"],
  ["user", "u", true, "user"],
  ["url", "", true, "url"],
  ["user-agent", "A", true, "user-agent"],
  ["referer", "e", true, "referer"],
  ["cookie", "b", true, "cookie"],
  ["get", "G", false, "get"],
  ["head", "I", false, "head"],
  ["oauth2-bearer", "", true, "bearer"],
  ["range", "r", true, "range"],
  ["url-query", "", true, "url-query"],
  ["basic", "", false, "basic"],
  ["next", ":", false, "next"],
  // Change the request; not imported.
  ["form", "F", true, "unsupported"],
  ["form-string", "", true, "unsupported"],
  ["upload-file", "T", true, "unsupported"],
  ["digest", "", false, "unsupported"],
  ["ntlm", "", false, "unsupported"],
  ["ntlm-wb", "", false, "unsupported"],
  ["negotiate", "", false, "unsupported"],
  ["anyauth", "", false, "unsupported"],
  ["aws-sigv4", "", true, "unsupported"],
  ["config", "K", true, "unsupported"],
  ["time-cond", "z", true, "unsupported"],
  ["continue-at", "C", true, "unsupported"],
  ["request-target", "", true, "unsupported"],
  ["tr-encoding", "", false, "unsupported"],
  ["haproxy-protocol", "", false, "unsupported"],
  ["haproxy-clientip", "", true, "unsupported"],
  ["netrc-file", "", true, "unsupported"],
  ["etag-compare", "", true, "unsupported"],
  ["variable", "", true, "unsupported"],
  // How curl connects or where its output goes: reported.
  ["insecure", "k", false, "reported"],
  ["location", "L", false, "reported"],
  ["location-trusted", "", false, "reported"],
  ["follow", "", false, "reported"],
  ["proxy", "x", true, "reported"],
  ["preproxy", "", true, "reported"],
  ["resolve", "", true, "reported"],
  ["connect-to", "", true, "reported"],
  ["unix-socket", "", true, "reported"],
  ["abstract-unix-socket", "", true, "reported"],
  ["output", "o", true, "reported"],
  ["output-dir", "", true, "reported"],
  ["cookie-jar", "c", true, "reported"],
  ["cacert", "", true, "reported"],
  ["cert", "E", true, "reported"],
  ["key", "", true, "reported"],
  ["capath", "", true, "reported"],
  ["interface", "", true, "reported"],
  ["proxy-user", "U", true, "reported"],
  ["proxy-cacert", "", true, "reported"],
  ["proxy-cert", "", true, "reported"],
  ["proxy-key", "", true, "reported"],
  ["proxy-header", "", true, "reported"],
  ["connect-timeout", "", true, "reported"],
  ["max-time", "m", true, "reported"],
  ["retry", "", true, "reported"],
  ["retry-delay", "", true, "reported"],
  ["max-redirs", "", true, "reported"],
  ["noproxy", "", true, "reported"],
  ["dns-interface", "", true, "reported"],
  ["dns-servers", "", true, "reported"],
  ["socks4", "", true, "reported"],
  ["socks4a", "", true, "reported"],
  ["socks5", "", true, "reported"],
  ["socks5-hostname", "", true, "reported"],
  ["pinnedpubkey", "", true, "reported"],
  ["ciphers", "", true, "reported"],
];

// Options that only shape how curl runs, as [long, short] pairs.
const SILENT_WITH_VALUE = [
  "alt-svc",
  "cert-type",
  "create-file-mode",
  "crlfile",
  "curves",
  "delegation",
  "dns-ipv4-addr",
  "dns-ipv6-addr",
  "doh-url",
  "dump-header D",
  "egd-file",
  "engine",
  "etag-save",
  "expect100-timeout",
  "ftp-account",
  "ftp-alternative-to-user",
  "ftp-method",
  "ftp-port P",
  "ftp-ssl-ccc-mode",
  "happy-eyeballs-timeout-ms",
  "hostpubmd5",
  "hostpubsha256",
  "hsts",
  "keepalive-time",
  "keepalive-cnt",
  "key-type",
  "krb",
  "libcurl",
  "limit-rate",
  "local-port",
  "login-options",
  "mail-auth",
  "mail-from",
  "mail-rcpt",
  "max-filesize",
  "parallel-max",
  "parallel-max-host",
  "pass",
  "proto",
  "proto-default",
  "proto-redir",
  "proxy-capath",
  "proxy-cert-type",
  "proxy-ciphers",
  "proxy-crlfile",
  "proxy-key-type",
  "proxy-pass",
  "proxy-pinnedpubkey",
  "proxy-service-name",
  "proxy-tls13-ciphers",
  "proxy-tlsauthtype",
  "proxy-tlspassword",
  "proxy-tlsuser",
  "proxy1.0",
  "pubkey",
  "quote Q",
  "random-file",
  "rate",
  "retry-max-time",
  "sasl-authzid",
  "service-name",
  "socks5-gssapi-service",
  "speed-limit Y",
  "speed-time y",
  "stderr",
  "telnet-option t",
  "tftp-blksize",
  "tls-max",
  "tls13-ciphers",
  "tlsauthtype",
  "tlspassword",
  "tlsuser",
  "trace",
  "trace-ascii",
  "trace-config",
  "write-out w",
  "ip-tos",
  "vlan-priority",
  "ech",
  "sigalgs",
  "upload-flags",
  "ssl-sessions",
  "knownhosts",
];
const SILENT_FLAGS = [
  "append a",
  "cert-status",
  "compressed",
  "compressed-ssh",
  "create-dirs",
  "crlf",
  "disable q",
  "disable-eprt",
  "disable-epsv",
  "disallow-username-in-url",
  "doh-cert-status",
  "doh-insecure",
  "fail f",
  "fail-early",
  "fail-with-body",
  "false-start",
  "form-escape",
  "ftp-create-dirs",
  "ftp-pasv",
  "ftp-pret",
  "ftp-skip-pasv-ip",
  "ftp-ssl-ccc",
  "ftp-ssl-control",
  "globoff g",
  "help h",
  "http0.9",
  "http1.0 0",
  "http1.1",
  "http2",
  "http2-prior-knowledge",
  "http3",
  "http3-only",
  "ignore-content-length",
  "include i",
  "ipv4 4",
  "ipv6 6",
  "junk-session-cookies j",
  "list-only l",
  "mail-rcpt-allowfails",
  "manual M",
  "metalink",
  "netrc n",
  "netrc-optional",
  "no-alpn",
  "no-buffer N",
  "no-clobber",
  "no-keepalive",
  "no-npn",
  "no-progress-meter",
  "no-sessionid",
  "parallel Z",
  "parallel-immediate",
  "path-as-is",
  "post301",
  "post302",
  "post303",
  "progress-bar #",
  "proxy-anyauth",
  "proxy-basic",
  "proxy-digest",
  "proxy-insecure",
  "proxy-negotiate",
  "proxy-ntlm",
  "proxy-ssl-allow-beast",
  "proxy-ssl-auto-client-cert",
  "proxy-tlsv1",
  "proxytunnel p",
  "raw",
  "remote-header-name J",
  "remote-name O",
  "remote-name-all",
  "remote-time R",
  "remove-on-error",
  "retry-all-errors",
  "retry-connrefused",
  "sasl-ir",
  "show-error S",
  "silent s",
  "socks5-basic",
  "socks5-gssapi",
  "socks5-gssapi-nec",
  "ssl",
  "ssl-allow-beast",
  "ssl-auto-client-cert",
  "ssl-no-revoke",
  "ssl-reqd",
  "ssl-revoke-best-effort",
  "sslv2 2",
  "sslv3 3",
  "styled-output",
  "suppress-connect-headers",
  "tcp-fastopen",
  "tcp-nodelay",
  "tftp-no-options",
  "tlsv1 1",
  "tlsv1.0",
  "tlsv1.1",
  "tlsv1.2",
  "tlsv1.3",
  "trace-time",
  "trace-ids",
  "use-ascii B",
  "verbose v",
  "version V",
  "xattr",
  "ca-native",
  "proxy-ca-native",
  "mptcp",
  "skip-existing",
  "tls-earlydata",
  "out-null",
  "proxy-http2",
];

const byLong = new Map<string, CurlOption>();
const byShort = new Map<string, CurlOption>();

function add(long: string, short: string, value: boolean, kind: OptionKind) {
  const o: CurlOption = { long, value, kind };
  if (short) o.short = short;
  if (long === "form" || long === "form-string") o.method = "POST";
  if (long === "upload-file") o.method = "PUT";
  byLong.set(long, o);
  if (short) byShort.set(short, o);
}

// Filled on the first look-up, so that loading this module runs nothing and
// the bundler can leave it out of the chunks that only name it.
function tables(): void {
  if (byLong.size > 0) return;
  for (const [long, short, value, kind] of TABLE) add(long, short, value, kind);
  for (const entry of SILENT_WITH_VALUE) {
    const [long, short = ""] = entry.split(" ") as [string, string?];
    add(long, short, true, "silent");
  }
  for (const entry of SILENT_FLAGS) {
    const [long, short = ""] = entry.split(" ") as [string, string?];
    add(long, short, false, "silent");
  }
}

/**
 * A long option by its name without the dashes: the exact name, "no-" before
 * a flag, "expand-" before any option, or an unambiguous abbreviation.
 */
export function longOption(name: string): CurlOption | undefined {
  tables();
  const exact = byLong.get(name);
  if (exact) return exact;
  if (name.startsWith("no-")) {
    const flag = byLong.get(name.slice(3));
    // Turning a flag off is what curl does without it.
    if (flag && !flag.value) return { long: name, value: false, kind: "silent" };
  }
  if (name.startsWith("expand-")) {
    const inner = byLong.get(name.slice(7));
    if (inner && inner.value) return inner;
  }
  if (name.length < 2) return undefined;
  let found: CurlOption | undefined;
  for (const [long, o] of byLong) {
    if (!long.startsWith(name)) continue;
    if (found) return undefined;
    found = o;
  }
  return found;
}

export function shortOption(letter: string): CurlOption | undefined {
  tables();
  return byShort.get(letter);
}
