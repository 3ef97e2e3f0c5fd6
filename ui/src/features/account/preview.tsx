import { createRoot } from "react-dom/client";
import { Toaster } from "sonner";
import "../../styles.css";
import { setTransport } from "../../core/native";
import { AccountRailButton, AccountSettingsSection, SignInLayer, WelcomeScreen, startAccountCheck, useAccount } from ".";
import { useState } from "react";

const botBase = (window as unknown as { BOT: string }).BOT ?? "http://localhost:4999";
let user: unknown = null;
setTransport({
  async call(_id, method, args) {
    (window as unknown as { calls: unknown[] }).calls ??= [];
    (window as unknown as { calls: unknown[] }).calls.push([method, args]);
    await new Promise((r) => setTimeout(r, 150));
    switch (method) {
      case "Account": return user;
      case "CheckAccount": return user;
      case "WebApp": return botBase;
      case "SignIn": if (args[1] === "goodpassword") return (user = { id: "u1", name: "Ada", email: args[0] }); throw { code: "invalid_credentials", message: "That email and password do not match." };
      case "StartEmailCode": return { challengeId: "ch1", resendAfterS: 5 };
      case "VerifyEmailCode": if (args[1] === "111111") throw { code: "too_many_attempts", message: "Too many attempts." }; if (args[1] !== "123456") throw { code: "invalid_code", message: "That code is not right." }; return (user = { id: "u2", name: "", email: "new@example.test" });
      case "SignOut": user = null; return null;
      case "OpenSignUp": case "OpenForgotPassword": return null;
    }
    return null;
  },
  cancel() {},
});

function App() {
  const { user } = useAccount();
  const [welcome, setWelcome] = useState(true);
  if (welcome && !user) return <WelcomeScreen onContinue={() => setWelcome(false)} />;
  return (
    <div className="flex h-full">
      <nav className="flex w-12 flex-col justify-end border-r p-2"><AccountRailButton onOpenSettings={() => console.log("settings")} /></nav>
      <div className="flex-1 p-8"><h2 className="mb-4 text-lg font-semibold">Account</h2><AccountSettingsSection /></div>
      <SignInLayer />
    </div>
  );
}
void startAccountCheck().then(() => createRoot(document.getElementById("root")!).render(<><App /><Toaster /></>));
