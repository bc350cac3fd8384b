// A real relying party (SimpleWebAuthn) checks what the native ceremonies
// answer, unchanged, for options whose challenge it chose itself.
//   node verify.mjs <peer program> <rp id> <origin>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash, createHmac, randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { test, after } from 'node:test';

// Node 18 (Debian 12's) keeps Web Crypto out of the global scope, where the
// library looks for it.
globalThis.crypto ??= (await import('node:crypto')).webcrypto;
const {
  generateAuthenticationOptions,
  generateRegistrationOptions,
  verifyAuthenticationResponse,
  verifyRegistrationResponse,
} = await import('@simplewebauthn/server');

const [peerPath, rpID, origin] = process.argv.slice(2);

const peer = spawn(peerPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const waiting = [];
createInterface({ input: peer.stdout }).on('line', (line) => waiting.shift()(JSON.parse(line)));
after(() => peer.stdin.end());

function ask(ceremony, options) {
  return new Promise((resolve) => {
    waiting.push(resolve);
    peer.stdin.write(JSON.stringify({ ceremony, options }) + '\n');
  });
}

const b64url = (bytes) => Buffer.from(bytes).toString('base64url');

// The WebAuthn PRF extension: the salt is SHA-256("WebAuthn PRF" || 0x00 || input)
// and the output is the authenticator's HMAC-SHA-256 over it.
function expectedPrf(secret, input) {
  const salt = createHash('sha256')
    .update(Buffer.concat([Buffer.from('WebAuthn PRF'), Buffer.from([0]), input]))
    .digest();
  return b64url(createHmac('sha256', Buffer.from(secret, 'base64url')).update(salt).digest());
}

async function register(attestationType, prfInput) {
  const options = await generateRegistrationOptions({
    rpName: 'Tessavondri',
    rpID,
    userName: 'ada@example.com',
    userDisplayName: 'Ada Lovelace',
    attestationType,
    authenticatorSelection: { residentKey: 'required', userVerification: 'required' },
  });
  options.extensions = { prf: { eval: { first: b64url(prfInput) } } };
  const answer = await ask('register', options);
  assert.equal(answer.error, undefined, answer.error);
  const verification = await verifyRegistrationResponse({
    response: answer.response,
    expectedChallenge: options.challenge,
    expectedOrigin: origin,
    expectedRPID: rpID,
    requireUserVerification: true,
  });
  assert.equal(verification.verified, true);
  return { options, answer, info: verification.registrationInfo };
}

async function authenticate(credential, prfInput) {
  const options = await generateAuthenticationOptions({
    rpID,
    allowCredentials: [{ id: credential.id }],
    userVerification: 'required',
  });
  options.extensions = { prf: { eval: { first: b64url(prfInput) } } };
  const answer = await ask('authenticate', options);
  assert.equal(answer.error, undefined, answer.error);
  return { options, answer };
}

function prfOf(answer) {
  const first = answer.response.clientExtensionResults.prf.results.first;
  assert.equal(first.length, 43);
  return first;
}

test('registration and then authentication verify, with a PRF output bound to credential and input', async () => {
  const input = randomBytes(32);
  const { answer: registered, info } = await register('none', input);
  assert.equal(info.fmt, 'none');
  assert.equal(info.credential.id, registered.response.id);
  assert.equal(prfOf(registered), expectedPrf(registered.prfSecret, input));

  const credential = info.credential;
  const { options, answer } = await authenticate(credential, input);
  const verification = await verifyAuthenticationResponse({
    response: answer.response,
    expectedChallenge: options.challenge,
    expectedOrigin: origin,
    expectedRPID: rpID,
    credential,
    requireUserVerification: true,
  });
  assert.equal(verification.verified, true);
  assert.equal(verification.authenticationInfo.newCounter, 1);
  assert.equal(prfOf(answer), prfOf(registered));

  const otherInput = randomBytes(32);
  const { options: otherOptions, answer: other } = await authenticate(credential, otherInput);
  const otherVerification = await verifyAuthenticationResponse({
    response: other.response,
    expectedChallenge: otherOptions.challenge,
    expectedOrigin: origin,
    expectedRPID: rpID,
    credential: { ...credential, counter: verification.authenticationInfo.newCounter },
    requireUserVerification: true,
  });
  assert.equal(otherVerification.verified, true);
  assert.notEqual(prfOf(other), prfOf(answer));
  assert.equal(prfOf(other), expectedPrf(other.prfSecret, otherInput));
});

test('direct attestation is a packed self attestation the relying party accepts', async () => {
  const { info } = await register('direct', randomBytes(32));
  assert.equal(info.fmt, 'packed');
});

test('the relying party refuses an assertion for a challenge it did not choose', async () => {
  const { info } = await register('none', randomBytes(32));
  const { answer } = await authenticate(info.credential, randomBytes(32));
  await assert.rejects(
    verifyAuthenticationResponse({
      response: answer.response,
      expectedChallenge: b64url(randomBytes(32)),
      expectedOrigin: origin,
      expectedRPID: rpID,
      credential: info.credential,
      requireUserVerification: true,
    }),
  );
});
