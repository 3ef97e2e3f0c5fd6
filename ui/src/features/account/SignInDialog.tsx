// The sign-in dialog: the password form and the two e-mail code flows.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { Dialog } from "radix-ui";
import { X } from "lucide-react";
import clsx from "clsx";
import { BotCheckFrame, useBotCheck } from "./botCheck";
import { CodeField, codeLength, type CodeFieldHandle } from "./CodeField";
import {
  closeAccountDialog,
  errorCode,
  errorMessage,
  openBrowserPage,
  signIn,
  startEmailCode,
  useAccount,
  verifyEmailCode,
  type DialogView,
} from "./state";
import { ErrorCode } from "../../core";
import { Button, ErrorLine, PasswordField, TextField, focusRing, toast } from "../../ui";

export const passwordMinimum = 10;

// Counted in characters, so a password of emoji or other astral letters is not
// let through at half its length.
export function passwordTooShort(password: string): boolean {
  return Array.from(password).length < passwordMinimum;
}

type View = "sign-in" | "sign-up" | "forgot";
type CodeFlow = "sign-up" | "forgot";

const flowTexts: Record<
  CodeFlow,
  { title: string; help: string; passwordLabel: string; submit: string; notice: (email: string) => string }
> = {
  "sign-up": {
    title: "Create a free account",
    help: "We'll email you a 6-digit code.",
    passwordLabel: "Choose a password",
    submit: "Create account",
    notice: (email) => "Signed in as " + email,
  },
  forgot: {
    title: "Forgot your password?",
    help: "We'll email you a 6-digit code.",
    passwordLabel: "New password",
    submit: "Save password",
    notice: () => "Your password was changed.",
  },
};

// The welcome screen carries a layer of its own, and the root may place
// another beside it: only the first one mounted shows the dialog.
const layers: symbol[] = [];
const layerListeners = new Set<() => void>();
function subscribeLayers(listener: () => void) {
  layerListeners.add(listener);
  return () => layerListeners.delete(listener);
}
function useIsFirstLayer(): boolean {
  const [me] = useState(() => Symbol("layer"));
  useEffect(() => {
    layers.push(me);
    for (const listener of layerListeners) listener();
    return () => {
      layers.splice(layers.indexOf(me), 1);
      for (const listener of layerListeners) listener();
    };
  }, [me]);
  return useSyncExternalStore(subscribeLayers, () => layers[0] === me);
}

// Shown with the shell (and over the welcome screen): the dialog, whenever the
// account state asks for it.
export function SignInLayer() {
  const { dialog, dialogKey } = useAccount();
  const first = useIsFirstLayer();
  if (!first) return null;
  return (
    <Dialog.Root
      open={dialog !== "closed"}
      onOpenChange={(open) => {
        if (!open) closeAccountDialog();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-slate-950/40 backdrop-blur-[1px] dark:bg-black/60" />
        <Dialog.Content
          // A stray click beside the panel must not throw away what was typed.
          // Narrow windows (the shell's narrow layout) get a sheet along the bottom.
          onPointerDownOutside={(event) => event.preventDefault()}
          onInteractOutside={(event) => event.preventDefault()}
          onOpenAutoFocus={(event) => event.preventDefault()}
          className={clsx(
            "fixed z-50 flex max-h-[92vh] flex-col overflow-y-auto bg-white text-slate-900 shadow-xl outline-none dark:bg-slate-950 dark:text-slate-100",
            "inset-x-0 bottom-0 rounded-t-2xl border-t border-slate-200 px-6 pt-4 pb-6 dark:border-slate-800",
            "lg:inset-auto lg:top-1/2 lg:left-1/2 lg:w-[400px] lg:-translate-x-1/2 lg:-translate-y-1/2 lg:rounded-xl lg:border",
          )}
        >
          <div className="mx-auto w-full max-w-[352px] lg:max-w-none">
            <div className="mb-4 flex items-center justify-between">
              <img src="/brand/wordmark.svg" alt="Pelkan" width={96} height={24} className="h-6 w-auto" />
              <Dialog.Close
                aria-label="Close"
                className={clsx(
                  focusRing,
                  "flex size-8 items-center justify-center rounded-md text-slate-500 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-slate-100",
                )}
              >
                <X aria-hidden="true" className="size-4" />
              </Dialog.Close>
            </div>
            {dialog !== "closed" && <DialogViews key={dialogKey} initial={dialog} />}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function DialogViews({ initial }: { initial: DialogView }) {
  const [view, setView] = useState<View>(initial);
  const [browserForm, setBrowserForm] = useState(false);
  // The e-mail is carried between the views.
  const [email, setEmail] = useState("");
  const go = (next: View) => {
    setBrowserForm(false);
    setView(next);
  };
  if (view === "sign-in") {
    return (
      <SignInView
        key="sign-in"
        email={email}
        onEmail={setEmail}
        browserForm={browserForm}
        onForgot={() => go("forgot")}
        onSignUp={() => go("sign-up")}
      />
    );
  }
  return (
    <CodeView
      key={view}
      flow={view}
      email={email}
      onEmail={setEmail}
      onBack={() => go("sign-in")}
      onBrowser={() => {
        setView("sign-in");
        setBrowserForm(true);
      }}
    />
  );
}

function Heading({ title, help }: { title: string; help: string }) {
  return (
    <div className="mb-5 flex flex-col gap-1">
      <Dialog.Title className="text-xl font-semibold tracking-tight">{title}</Dialog.Title>
      <Dialog.Description className="text-sm text-slate-600 dark:text-slate-400">{help}</Dialog.Description>
    </div>
  );
}

function SignInView(props: {
  email: string;
  onEmail: (email: string) => void;
  browserForm: boolean;
  onForgot: () => void;
  onSignUp: () => void;
}) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const emailRef = useRef<HTMLInputElement>(null);
  useEffect(() => emailRef.current?.focus(), []);

  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    if (running.current) return;
    const email = props.email.trim();
    if (email === "" || password === "") {
      setError("Enter your email and password.");
      return;
    }
    running.current = true;
    setBusy(true);
    setError("");
    try {
      const user = await signIn(email, password);
      toast.success("Signed in as " + (user.email || email));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <>
      {props.browserForm ? (
        <Heading title="Finish in your browser" help="Choose a password there. Then come back and log in with it." />
      ) : (
        <Heading title="Log in" help="Use your Pelkan email and password." />
      )}
      <form onSubmit={submit} noValidate className="flex flex-col gap-3">
        <TextField
          ref={emailRef}
          label="Email"
          type="email"
          autoComplete="username"
          value={props.email}
          onChange={(event) => props.onEmail(event.target.value)}
        />
        <PasswordField
          label="Password"
          autoComplete="current-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <ErrorLine message={error} />
        <Button variant="primary" size="lg" type="submit" aria-busy={busy || undefined} spinning={busy}>
          Log in
        </Button>
      </form>
      <div className="mt-5 flex flex-col items-center gap-2 text-sm text-slate-600 dark:text-slate-400">
        <Button variant="link" onClick={props.onForgot}>
          Forgot password?
        </Button>
        <p>
          New to Pelkan?{" "}
          <Button variant="link" onClick={props.onSignUp}>
            Create a free account
          </Button>
        </p>
      </div>
    </>
  );
}

function CodeView(props: {
  flow: CodeFlow;
  email: string;
  onEmail: (email: string) => void;
  onBack: () => void;
  onBrowser: () => void;
}) {
  const texts = flowTexts[props.flow];
  const bot = useBotCheck();
  const [step, setStep] = useState<"email" | "code">("email");
  const [challengeId, setChallengeId] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [notWorking, setNotWorking] = useState(false);
  const [countdown, setCountdown] = useState(0);
  const [expired, setExpired] = useState(false);
  const [invalid, setInvalid] = useState(false);
  const [focusCode, setFocusCode] = useState(0);
  const running = useRef(false);
  const emailRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<CodeFieldHandle>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const email = props.email.trim();

  useEffect(() => {
    if (step === "email") emailRef.current?.focus();
  }, [step]);

  useEffect(() => {
    if (focusCode > 0) codeRef.current?.focusFirst();
  }, [focusCode]);

  useEffect(() => {
    if (countdown <= 0) return;
    const tick = setTimeout(() => setCountdown((left) => Math.max(0, left - 1)), 1000);
    return () => clearTimeout(tick);
  }, [countdown]);

  // Continue, "Resend code" and "Send a new code": each spends the held token.
  const requestCode = async () => {
    if (running.current || email === "") return;
    const token = bot.takeToken();
    if (token === null) return;
    running.current = true;
    setBusy(true);
    setError("");
    try {
      const challenge = await startEmailCode(email, token);
      setChallengeId(challenge.challengeId);
      setCode("");
      setInvalid(false);
      setExpired(false);
      setCountdown(challenge.resendAfterS);
      setStep("code");
      setFocusCode((n) => n + 1);
    } catch (failure) {
      setError(errorMessage(failure));
      setNotWorking(true);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const verify = async (event: React.FormEvent) => {
    event.preventDefault();
    if (running.current) return;
    if (expired) {
      void requestCode();
      return;
    }
    if (code.length < codeLength) {
      setError("Enter the 6-digit code from the email.");
      codeRef.current?.focusFirstEmpty();
      return;
    }
    if (passwordTooShort(password)) {
      setError("Use at least 10 characters for the password.");
      passwordRef.current?.focus();
      return;
    }
    running.current = true;
    setBusy(true);
    setError("");
    try {
      const user = await verifyEmailCode(challengeId, code, password);
      toast.success(texts.notice(user.email || email));
    } catch (failure) {
      setError(errorMessage(failure));
      const reason = errorCode(failure);
      if (reason === ErrorCode.expiredCode || reason === ErrorCode.tooManyAttempts) {
        setCode("");
        setInvalid(false);
        setCountdown(0);
        setExpired(true);
      } else {
        setInvalid(code.length === codeLength);
        if (reason === ErrorCode.invalidCode) setFocusCode((n) => n + 1);
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const openBrowser = async () => {
    try {
      await openBrowserPage(props.flow);
      props.onBrowser();
    } catch (failure) {
      toast.error(errorMessage(failure));
    }
  };

  const awaitingToken = !bot.hasToken && !bot.failed;
  const helpLine = (bot.failed || notWorking) && (
    <p className="mt-4 text-center text-sm text-slate-600 dark:text-slate-400">
      {bot.failed ? (
        <>
          The security check did not finish.{" "}
          <Button variant="link" onClick={bot.tryAgain}>
            Try again
          </Button>
        </>
      ) : (
        "Not working?"
      )}{" "}
      <Button variant="link" onClick={() => void openBrowser()}>
        Continue in your browser
      </Button>
    </p>
  );

  return (
    <>
      <BotCheckFrame check={bot} />
      {step === "email" ? (
        <>
          <Heading title={texts.title} help={texts.help} />
          <form
            noValidate
            className="flex flex-col gap-3"
            onSubmit={(event) => {
              event.preventDefault();
              void requestCode();
            }}
          >
            <TextField
              ref={emailRef}
              label="Email"
              type="email"
              autoComplete="email"
              value={props.email}
              onChange={(event) => props.onEmail(event.target.value)}
            />
            <ErrorLine message={error} />
            <Button
              variant="primary"
              size="lg"
              type="submit"
              disabled={busy || !bot.hasToken || email === ""}
              aria-busy={busy || awaitingToken || undefined}
              spinning={busy || awaitingToken}
            >
              Continue
            </Button>
          </form>
          {helpLine}
          <div className="mt-5 flex justify-center text-sm">
            <Button variant="link" onClick={props.onBack}>
              Back to log in
            </Button>
          </div>
        </>
      ) : (
        <>
          <Heading title="Check your email" help={"We sent a code to " + email + ". It expires in 10 minutes."} />
          <form noValidate className="flex flex-col gap-3" onSubmit={verify}>
            <CodeField
              ref={codeRef}
              value={code}
              onChange={(next) => {
                setCode(next);
                setInvalid(false);
              }}
              onComplete={() => passwordRef.current?.focus()}
              disabled={busy || expired}
              invalid={invalid}
            />
            <PasswordField
              ref={passwordRef}
              label={texts.passwordLabel}
              hint="10+ characters"
              autoComplete="new-password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
            <ErrorLine message={error} />
            {expired ? (
              <Button
                variant="primary"
                size="lg"
                type="submit"
                disabled={busy || !bot.hasToken}
                spinning={busy || awaitingToken}
              >
                Send a new code
              </Button>
            ) : (
              <Button variant="primary" size="lg" type="submit" aria-busy={busy || undefined} spinning={busy}>
                {texts.submit}
              </Button>
            )}
          </form>
          {helpLine}
          <div className="mt-5 flex flex-col items-center gap-2 text-sm text-slate-600 dark:text-slate-400">
            {!expired && (
              <Button
                variant="link"
                disabled={busy || countdown > 0 || !bot.hasToken}
                onClick={() => void requestCode()}
              >
                {countdown > 0 ? "Resend code in " + countdown + "s" : "Resend code"}
              </Button>
            )}
            <Button
              variant="link"
              onClick={() => {
                setChallengeId("");
                setError("");
                setCountdown(0);
                setExpired(false);
                setStep("email");
              }}
            >
              Use a different email
            </Button>
          </div>
        </>
      )}
    </>
  );
}
