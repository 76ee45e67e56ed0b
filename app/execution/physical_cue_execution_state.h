#pragma once

#include <string_view>

namespace corvane {

// Where a module cue's command stands, as the operator sees it.
enum class PhysicalCueExecutionState {
  agendada,       // waiting for its delay, or being sent
  simulado,       // not sent: the hub is not connected
  naoEnviado,     // not sent
  confirmado,     // the module confirmed it
  naoConfirmado,  // sent, but the confirmation did not come
  rejeitado,      // the module or its target is missing or offline, or nothing to do
};

// "Agendada", "Simulado", "Não enviado", "Confirmado", "Não confirmado", "Rejeitado".
constexpr std::string_view physicalStateLabel(PhysicalCueExecutionState state) {
  switch (state) {
    case PhysicalCueExecutionState::agendada:
      return "Agendada";
    case PhysicalCueExecutionState::simulado:
      return "Simulado";
    case PhysicalCueExecutionState::naoEnviado:
      return "Não enviado";
    case PhysicalCueExecutionState::confirmado:
      return "Confirmado";
    case PhysicalCueExecutionState::naoConfirmado:
      return "Não confirmado";
    case PhysicalCueExecutionState::rejeitado:
      return "Rejeitado";
  }
  return "";
}

}  // namespace corvane
